// Runs page probes in the real desktop host (a test build: KESTO_AUTOMATION on). The probe is an
// async function body that the host runs in the loaded page, on the program's real data folder,
// before printing its JSON result and closing. `bench/run.sh` builds the hosts, starts Xvfb and a
// private D-Bus session, and names the binaries in the environment:
//   KESTO_BENCH_HOST_BIN          the host with the production page
//   KESTO_BENCH_HOST_HARNESS_BIN  the same host with the harness page (the workbench, no interface)
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { seedHarnessLibrary } from './server.mjs';

export const hostBin = process.env.KESTO_BENCH_HOST_BIN ?? '';
export const hostHarnessBin = process.env.KESTO_BENCH_HOST_HARNESS_BIN ?? '';

/** KESTO_BENCH_ENGINE=chromium or =host runs one engine's half only (both by default). */
export function engineWanted(engine) {
  const only = process.env.KESTO_BENCH_ENGINE;
  return !only || only === engine;
}

/** Prints why the desktop half of a benchmark is skipped; true when it can run. */
export function hostAvailable(what, bin = hostBin) {
  if (!engineWanted('host')) return false;
  if (bin && process.env.DISPLAY) return true;
  console.log(`desktop host (WebKitGTK): skipped for ${what}: run it through bash bench/run.sh`);
  return false;
}

/** A throwaway home with its own data folder: one library per home. */
export function makeHome(name) {
  const home = mkdtempSync(join(tmpdir(), `kesto-bench-${name}-`));
  for (const dir of ['.local/share', '.cache', '.config']) mkdirSync(join(home, dir), { recursive: true });
  return {
    path: home,
    env: {
      HOME: home,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_CONFIG_HOME: join(home, '.config'),
    },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

/**
 * Starts the host on `home` with the probe `body`; answers the probe's result and the time from
 * process start to the result reaching stdout.
 */
export function runProbe(bin, body, home, timeoutMs = 20 * 60_000) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const child = spawn(bin, [`--eval-and-quit=${body}`], {
      env: { ...process.env, ...home.env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    let result = null;
    let processMs = null;
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (result !== null) return;
      for (const line of out.split('\n')) {
        if (!line.startsWith('{')) continue;
        try {
          const value = JSON.parse(line);
          if (value && typeof value === 'object' && ('bench' in value || 'error' in value)) {
            result = value;
            processMs = performance.now() - t0;
            break;
          }
        } catch {
          // a console line that happens to start with a brace
        }
      }
    });
    child.stderr.on('data', (chunk) => {
      err += chunk;
    });
    child.on('close', () => {
      clearTimeout(timer);
      if (result === null)
        reject(new Error(`host probe gave no result\n${out.slice(-2000)}\n${err.slice(-2000)}`));
      else if ('error' in result && !('bench' in result))
        reject(new Error(`host probe failed: ${result.error}`));
      else resolve({ result, processMs });
    });
  });
}

/** The machine load, printed beside every figure: the machine is shared. */
export function machineLoad() {
  return `load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`;
}

/**
 * Page-side source that writes `records` (table name → list) straight into the database named by
 * the expression `databaseName`, with plain IndexedDB, and sets `written` to how many it wrote.
 */
export function writeRecordsScript(databaseName) {
  return `const db = await new Promise((resolve, reject) => {
  const open = indexedDB.open(${databaseName});
  open.onerror = () => reject(open.error);
  open.onsuccess = () => resolve(open.result);
});
let written = 0;
for (const [table, list] of Object.entries(records)) {
  for (let i = 0; i < list.length; i += 20000) {
    await new Promise((resolve, reject) => {
      const tx = db.transaction([table], 'readwrite');
      for (const record of list.slice(i, i + 20000)) tx.objectStore(table).put(record);
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
  }
  written += list.length;
}
db.close();`;
}

/**
 * A probe body (also usable in Chromium) that waits until the page has created its database and
 * shows its first screen, then runs `recordsScript` (which defines `records`: table name → list)
 * and writes the records straight into the page's database with plain IndexedDB.
 */
export function seedBody(recordsScript, usableWatcher) {
  return `(${usableWatcher.toString()})();
while (window.__kestoUsable.painted === null) await new Promise((r) => setTimeout(r, 20));
${recordsScript}
${writeRecordsScript("'kesto-corpus'")}
return { bench: 'seeded', written };`;
}

/** Probe-body source that waits until the harness page has started its workbench. */
export const HARNESS_READY = `while (document.getElementById('status')?.textContent !== 'ready') await new Promise((r) => setTimeout(r, 5));`;

/** Fills the library of `home` with a generated one, through the harness page in the host. */
export function seedHarnessHome(home, shape) {
  return runProbe(
    hostHarnessBin,
    `${HARNESS_READY}\nawait (${seedHarnessLibrary.toString()})(${JSON.stringify(shape)});\nreturn { bench: 'seeded' };`,
    home,
  );
}
