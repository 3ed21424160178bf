// Backup benchmarks in Chromium: JSON export and import of a library of 10,000 conversations,
// 200,000 messages and 10,000 parked drafts, median of 5 runs, each on a fresh page load. Beside
// them, once, the bare IndexedDB floor of the same work in the same page: a getAll of every store
// (what an export must read) and a put of every record into an empty database (what an import
// into an empty library must write), no library code.
//
// Then the same work as the page runs it, through the data worker: the JSON and Markdown
// exports and the import onto the same library, each with its total beside the floor and the
// longest stretch the page's own thread was held meanwhile (goal ≤ 50 ms); in Chromium and,
// run through bench/run.sh, in the desktop host's WebKitGTK.
import { installBlockingProbe } from './lib/blocking.mjs';
import {
  HARNESS_READY,
  hostAvailable,
  hostHarnessBin,
  machineLoad,
  makeHome,
  runProbe,
  seedHarnessHome,
} from './lib/host.mjs';
import { launchBrowser, loadLibrary, median, openHarness, startHarnessServer } from './lib/server.mjs';

const RUNS = Number(process.env.KESTO_BENCH_RUNS ?? 5);
const GOAL_MS = 3000;
const SHAPE = { conversations: 10000, messagesPerConversation: 20, parkedPerConversation: 1 };
const port = Number(process.env.KESTO_BENCH_BACKUP_PORT ?? 4411);
const GOAL_HELD_MS = 50;

function report(name, times, floor) {
  const m = median(times);
  const verdict = m < GOAL_MS ? 'ok' : 'OVER GOAL';
  const beside =
    floor === undefined ? '' : `; IndexedDB floor ${floor.toFixed(0)} ms, ratio ${(m / floor).toFixed(2)}×`;
  console.log(
    `${name.padEnd(62)} median ${m.toFixed(1).padStart(7)} ms  (goal < ${GOAL_MS} ms, ${verdict}${beside})  runs: ${times.map((t) => t.toFixed(1)).join(' ')}`,
  );
}

/** In the page: the bare read of every store, then the bare write of those records into an empty database. */
async function indexedDbFloor() {
  const { store } = window.kestoHarness;
  const db = store.currentDatabase();
  if (!db.isOpen()) await db.open();
  const raw = db.backendDB();
  const names = [...raw.objectStoreNames];
  const records = {};
  const inOneTransaction = (database, mode, each) =>
    new Promise((resolve, reject) => {
      const tx = database.transaction(names, mode);
      for (const name of names) each(tx.objectStore(name), name);
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
  let t0 = performance.now();
  await inOneTransaction(raw, 'readonly', (target, name) => {
    target.getAll().onsuccess = (event) => {
      records[name] = event.target.result;
    };
  });
  const readMs = performance.now() - t0;
  const scratch = new store.KestoDatabase('kesto-corpus-bench-floor');
  await scratch.open();
  t0 = performance.now();
  await inOneTransaction(scratch.backendDB(), 'readwrite', (target, name) => {
    for (const record of records[name]) target.put(record);
  });
  const writeMs = performance.now() - t0;
  scratch.close();
  await store.KestoDatabase.delete('kesto-corpus-bench-floor');
  return { readMs, writeMs };
}

/**
 * In the page, with the blocking probe installed: the idle page for 3 s, then the JSON and
 * Markdown exports and the import onto the same library through the data worker.
 */
async function workerRuns() {
  const { jobs, store } = window.kestoHarness;
  const database = store.currentDatabaseName();
  const b = window.__blocking;
  const out = {};
  // What the machine alone does to the page: its thread held with nothing running in it.
  b.start();
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const idleHeld = b.stop();
  const time = async (name, job) => {
    b.start();
    const t0 = performance.now();
    const result = await job();
    out[name] = { total: performance.now() - t0, held: b.stop() };
    return result;
  };
  const exported = await time('JSON export', () => jobs.exportJson(database));
  await time('Markdown export', () => jobs.exportMarkdown(database));
  const count = await time('JSON import onto the same library', () =>
    jobs.importFile(database, exported.file),
  );
  if (count < 220000) throw new Error(`imported ${count}`);
  return { out, idleHeld };
}

function printWorkerRuns(engine, { out, idleHeld }, floor) {
  console.log(
    `${`${engine}: page idle for 3 s`.padEnd(62)} page thread held at most ${idleHeld.toFixed(0)} ms (the machine's own noise)`,
  );
  for (const [name, run] of Object.entries(out)) {
    console.log(
      `${`${engine}: ${name} (worker)`.padEnd(62)} total ${run.total.toFixed(0).padStart(6)} ms (IndexedDB floor ${floor.readMs.toFixed(0)} ms); page thread held at most ${run.held.toFixed(0)} ms (goal ≤ ${GOAL_HELD_MS} ms, ${run.held <= GOAL_HELD_MS ? 'ok' : 'OVER GOAL'})`,
    );
  }
}

/** The same runs in the desktop host's WebKitGTK (the harness page), on a library of its own. */
async function hostWorkerRuns() {
  const home = makeHome('backup');
  try {
    await seedHarnessHome(home, SHAPE);
    const { result } = await runProbe(
      hostHarnessBin,
      `${HARNESS_READY}
(${installBlockingProbe.toString()})();
const floor = await (${indexedDbFloor.toString()})();
return { bench: 'backup', floor, runs: await (${workerRuns.toString()})() };`,
      home,
    );
    printWorkerRuns('WebKitGTK', result.runs, result.floor);
    console.log(machineLoad());
  } finally {
    home.remove();
  }
}

const server = await startHarnessServer(port);
const browser = await launchBrowser();
try {
  const context = await browser.newContext();
  const page = await context.newPage();
  await openHarness(page, server.url);
  await loadLibrary(page, SHAPE);

  // Export: one read of every table, the two-space JSON text, and the file handed over as a Blob.
  const exportTimes = [];
  let size = 0;
  for (let i = 0; i < RUNS; i++) {
    await openHarness(page, server.url);
    const run = await page.evaluate(async () => {
      const { backup } = window.kestoHarness;
      const t0 = performance.now();
      const text = backup.serializeBackup(await backup.buildBackup());
      const file = new Blob([text], { type: 'application/json' });
      return { ms: performance.now() - t0, size: file.size };
    });
    exportTimes.push(run.ms);
    size = run.size;
  }
  await openHarness(page, server.url);
  const floor = await page.evaluate(indexedDbFloor);
  report(`JSON export (${(size / 1e6).toFixed(1)} MB)`, exportTimes, floor.readMs);

  // Import: reading the picked file, every check, and the one merging transaction; into the
  // same library (every record replaced by itself) and into an empty one.
  const importTimes = { same: [], empty: [] };
  for (let i = 0; i < RUNS; i++) {
    await openHarness(page, server.url);
    const run = await page.evaluate(async (run) => {
      const { backup, store } = window.kestoHarness;
      const file = new Blob([backup.serializeBackup(await backup.buildBackup())]);
      const time = async () => {
        const t0 = performance.now();
        const count = await backup.importBackup(await file.text());
        return { ms: performance.now() - t0, count };
      };
      const same = await time();
      await store.switchDatabase(`bench-empty-${run}`);
      const empty = await time();
      await store.currentDatabase().delete();
      await store.switchDatabase(null);
      return { same, empty };
    }, i);
    if (run.same.count < 220000 || run.empty.count !== run.same.count)
      throw new Error(`merged ${JSON.stringify(run)}`);
    importTimes.same.push(run.same.ms);
    importTimes.empty.push(run.empty.ms);
  }
  report('JSON import onto the same library (220,000 records)', importTimes.same, floor.readMs);
  report('JSON import into an empty library (220,000 records)', importTimes.empty, floor.writeMs);

  await openHarness(page, server.url);
  // The documents before share this page's heap: their garbage goes first, so that collecting
  // it does not show up as the page being held.
  await (await context.newCDPSession(page)).send('HeapProfiler.collectGarbage');
  await page.evaluate(installBlockingProbe);
  printWorkerRuns('Chromium', await page.evaluate(workerRuns), floor);
  await context.close();
} finally {
  await browser.close();
  server.stop();
}

if (hostAvailable('the backup benchmarks', hostHarnessBin)) await hostWorkerRuns();
