import { createHash } from 'node:crypto';
import { readdir, readFile } from 'node:fs/promises';
import { join, relative, sep } from 'node:path';
import type { Plugin } from 'vite';

const WORKER_FILE = 'sw.js';

async function listFiles(dir: string): Promise<string[]> {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true }).catch(() => []);
  return entries
    .filter((entry) => entry.isFile())
    .map((entry) => relative(dir, join(entry.parentPath, entry.name)).split(sep).join('/'));
}

/**
 * Emits the offline worker `sw.js` beside the page build, headed by the build's id and file list.
 * The id is a digest of every file the build ships, so any change to the page makes a new worker
 * with a new cache name, and browsers replace the old one on their next visit.
 */
export function offlineWorker(workerSource: string): Plugin {
  let publicDir = '';
  return {
    name: 'kesto-offline-worker',
    apply: 'build',
    configResolved(config) {
      publicDir = config.publicDir;
    },
    generateBundle: {
      order: 'post',
      async handler(_options, bundle) {
        const files = new Map<string, string | Uint8Array>();
        for (const [name, output] of Object.entries(bundle)) {
          if (name.endsWith('.map')) continue;
          files.set(name, output.type === 'chunk' ? output.code : output.source);
        }
        if (publicDir) {
          for (const name of await listFiles(publicDir)) {
            if (name !== WORKER_FILE) files.set(name, await readFile(join(publicDir, name)));
          }
        }
        const worker = await readFile(workerSource, 'utf8');
        const names = [...files.keys()].sort();
        const digest = createHash('sha256');
        for (const name of names)
          digest
            .update(name)
            .update('\0')
            .update(files.get(name) ?? '')
            .update('\0');
        digest.update(worker);
        const build = { id: digest.digest('hex').slice(0, 16), files: names };
        this.emitFile({
          type: 'asset',
          fileName: WORKER_FILE,
          source: `const KESTO_BUILD = ${JSON.stringify(build)};\n\n${worker}`,
        });
      },
    },
  };
}
