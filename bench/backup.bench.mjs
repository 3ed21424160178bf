// Backup benchmarks in Chromium: JSON export and import of a library of 10,000 conversations,
// 200,000 messages and 10,000 parked drafts, median of 5 runs, each on a fresh page load.
import { launchBrowser, loadLibrary, median, openHarness, startHarnessServer } from './lib/server.mjs';

const RUNS = 5;
const GOAL_MS = 3000;
const SHAPE = { conversations: 10000, messagesPerConversation: 20, parkedPerConversation: 1 };
const port = Number(process.env.KESTO_BENCH_BACKUP_PORT ?? 4411);

function report(name, times) {
  const m = median(times);
  const verdict = m < GOAL_MS ? 'ok' : 'OVER GOAL';
  console.log(
    `${name.padEnd(62)} median ${m.toFixed(1).padStart(7)} ms  (goal < ${GOAL_MS} ms, ${verdict})  runs: ${times.map((t) => t.toFixed(1)).join(' ')}`,
  );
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
  report(`JSON export (${(size / 1e6).toFixed(1)} MB)`, exportTimes);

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
  report('JSON import onto the same library (220,000 records)', importTimes.same);
  report('JSON import into an empty library (220,000 records)', importTimes.empty);
  await context.close();
} finally {
  await browser.close();
  server.stop();
}
