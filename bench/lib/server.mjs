// Serves the harness build (build/harness) with `vite preview` and drives Debian's Chromium.
import { spawn } from 'node:child_process';
import { chromium } from '@playwright/test';

export const chromiumLaunch = {
  executablePath: '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};

/** Serves a build with `vite preview` (extra arguments pick the config) until `stop()`. */
async function startPreview(port, extraArgs) {
  const server = spawn(
    'npx',
    [
      'vite',
      'preview',
      ...extraArgs,
      '--host',
      '127.0.0.1',
      '--port',
      String(port),
      '--strictPort',
      '--bypass-lock',
    ],
    { stdio: ['ignore', 'ignore', 'inherit'], detached: true },
  );
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 150; i++) {
    try {
      if ((await fetch(url)).ok) break;
    } catch {
      // not up yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  return {
    url,
    stop: () => {
      try {
        process.kill(-server.pid);
      } catch {
        // already gone
      }
    },
  };
}

/** The harness build (build/harness): the workbench without the interface. */
export function startHarnessServer(port) {
  return startPreview(port, ['-c', 'vite.harness.config.ts']);
}

/** The production page build (page/dist, or another build folder given). */
export function startPageServer(port, outDir) {
  return startPreview(port, outDir ? ['--outDir', outDir] : []);
}

export async function launchBrowser() {
  return chromium.launch(chromiumLaunch);
}

export async function openHarness(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('status')?.textContent === 'ready');
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

/**
 * In the harness page (Chromium, or the desktop host's probe): seeds the anonymous database with
 * a generated library through the store.
 */
export async function seedHarnessLibrary(shape) {
  const { workbench, store, generateLibrary } = window.kestoHarness;
  await workbench.init();
  const lib = generateLibrary(shape);
  const db = store.currentDatabase();
  await db.conversations.bulkAdd(lib.conversations);
  const chunk = 20000;
  for (let i = 0; i < lib.messages.length; i += chunk)
    await db.messages.bulkAdd(lib.messages.slice(i, i + chunk));
  for (let i = 0; i < lib.parkedItems.length; i += chunk)
    await db.parkedItems.bulkAdd(lib.parkedItems.slice(i, i + chunk));
}

/** Seeds the anonymous database of the harness page with a generated library. */
export async function loadLibrary(page, shape) {
  await page.evaluate(seedHarnessLibrary, shape);
}

/**
 * Opens the built page so it creates and seeds its own database, then writes the given records
 * (any of conversations, messages, parkedItems) straight into it with plain IndexedDB.
 */
export async function seedPageDatabase(page, url, records) {
  await page.goto(url);
  await page.getByRole('button', { name: '新建对话' }).waitFor();
  await page.evaluate(
    (records) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('kesto-corpus');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const tables = Object.keys(records).filter((t) => records[t]?.length);
          const tx = db.transaction(tables, 'readwrite');
          for (const table of tables) for (const record of records[table]) tx.objectStore(table).put(record);
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    records,
  );
}
