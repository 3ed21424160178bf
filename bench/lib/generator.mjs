// The shared library generator (generate.ts) for Node-side benchmarks and for page probes.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { transformWithOxc } from 'vite';

async function generatorJs() {
  const source = readFileSync(new URL('./generate.ts', import.meta.url), 'utf8');
  return (await transformWithOxc(source, 'generate.ts', { lang: 'ts' })).code;
}

/** generateLibrary(shape), loaded into Node. */
export async function loadGenerator() {
  const dir = mkdtempSync(join(tmpdir(), 'kesto-bench-'));
  const file = join(dir, 'generate.mjs');
  writeFileSync(file, await generatorJs());
  try {
    return (await import(file)).generateLibrary;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Script text that defines `generateLibrary` where it runs (a page probe has no module loader). */
export async function generatorScript() {
  const code = (await generatorJs()).replace(/^export /gm, '');
  return `const generateLibrary = (() => {\n${code}\nreturn generateLibrary;\n})();`;
}
