// Cloud sync benchmark in Chromium: a library of 10,000 conversations and 200,000 messages (plus
// one parked draft per conversation). Measures, each on its own: building the push payload from the
// database, serialising the push body, and merging that payload as a pull into an empty database
// in one transaction (every record new: the heaviest merge). Beside each database figure, the bare
// IndexedDB floor of the same work in the same page. Median of the runs; the JS heap in use
// is read through the DevTools protocol while the payload and its text are both held.
//
// Then, with the data worker as the page runs it and a real kesto-sync on loopback: a push (plain
// and gzip-compressed) and a pull merged into a library already in step, each with its total, the
// longest stretch the page's own thread was held meanwhile (goal ≤ 50 ms), and the bytes on the
// wire. The worker's figures also in the desktop host's WebKitGTK, run through bench/run.sh.
//
// Last, in both engines, typing into the real composer while the library's first push runs
// (after a user switches cloud sync on) against typing with nothing running (goal: p95 within
// 1.2×).

import { execFileSync, spawn } from 'node:child_process';
import { cpus, loadavg } from 'node:os';
import { resolve } from 'node:path';
import { freePort } from '../e2e/desktop/pageHelpers.mjs';
import { Session, startDriver } from '../e2e/desktop/webdriver.mjs';
import { startTestService } from '../server/testing.mjs';
import { installBlockingProbe } from './lib/blocking.mjs';
import { composerTypingLine, composerTypingRun } from './lib/composerTyping.mjs';
import { generatorScript } from './lib/generator.mjs';
import {
  engineWanted,
  HARNESS_READY,
  hostAvailable,
  hostBin,
  hostHarnessBin,
  machineLoad,
  makeHome,
  runProbe,
  seedHarnessHome,
} from './lib/host.mjs';
import { startLink } from './lib/link.mjs';
import {
  launchBrowser,
  loadLibrary,
  median,
  openHarness,
  startHarnessServer,
  startPageServer,
} from './lib/server.mjs';

const RUNS = Number(process.env.KESTO_BENCH_RUNS ?? 3);
const GOAL_MS = 2000;
const GOAL_HEAP_MB = 500;
const SHAPE = {
  conversations: Number(process.env.KESTO_BENCH_SYNC_CONVERSATIONS ?? 10000),
  messagesPerConversation: 20,
  parkedPerConversation: 1,
};
const port = Number(process.env.KESTO_BENCH_SYNC_PORT ?? 4394);
const GOAL_HELD_MS = 50;
// Loopback hands the page a whole library's pull in one burst; a real connection to the service
// carries it at most this fast. WebKit passes a worker's incoming bytes through the page's thread,
// so a burst holds that thread where bytes at a network's pace do not.
const LINK_MBIT = 1000;
const linkPort = Number(process.env.KESTO_BENCH_LINK_PORT ?? 4398);
const GOAL_TYPING_RATIO = 1.2;
const hostAccountPort = Number(process.env.KESTO_BENCH_ACCOUNT_PORT ?? 4395);
// The production page as the desktop benchmark host embeds it, built to reach the account
// service on hostAccountPort.
const pageWithAccount = resolve(
  process.env.KESTO_BENCH_PAGE_WITH_ACCOUNT ?? 'build/bench-host-page/page-dist',
);
// The synced collections and the IndexedDB stores that hold them.
const STORES = {
  conversations: 'conversations',
  messages: 'messages',
  parked: 'parkedItems',
  favorites: 'favorites',
  fixedContents: 'fixedVersions',
};

async function heapMb(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'JSHeapUsedSize').value / (1024 * 1024);
}

const heldLine = (name, run, floorMs) =>
  console.log(
    `${name.padEnd(54)} total ${run.total.toFixed(0).padStart(6)} ms (IndexedDB floor ${floorMs.toFixed(0)} ms); page thread held at most ${run.held.toFixed(0)} ms (goal ≤ ${GOAL_HELD_MS} ms, ${run.held <= GOAL_HELD_MS ? 'ok' : 'OVER GOAL'})`,
  );

/**
 * In the page, with the blocking probe installed: the idle page for 3 s, then through the data
 * worker a plain push, a gzip push and a pull merged into the library (already in step).
 */
async function workerSyncRuns(sync, overLink) {
  const { jobs, store } = window.kestoHarness;
  const database = store.currentDatabaseName();
  const b = window.__blocking;
  const held = async (job) => {
    b.start();
    const t0 = performance.now();
    const result = await job();
    return { total: performance.now() - t0, held: b.stop(), result };
  };
  // What the machine alone does to the page: its thread held with nothing running in it.
  b.start();
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const idleHeld = b.stop();
  const plain = await held(() => jobs.push({ database, baseVer: 0, service: sync, gzip: false }));
  const gzip = await held(() => jobs.push({ database, baseVer: 0, service: sync, gzip: true }));
  const pulled = await held(() => jobs.pullAndMerge({ database, since: 0, service: sync }, () => true));
  if (!pulled.result) throw new Error('the pull merged nothing');
  const linked = await held(() => jobs.pullAndMerge({ database, since: 0, service: overLink }, () => true));
  return { idleHeld, plain, gzip, pulled, linked };
}

function printWorkerRuns(engine, { idleHeld, plain, gzip, pulled, linked }, floorMs) {
  console.log(
    `${`${engine}: page idle for 3 s`.padEnd(54)} page thread held at most ${idleHeld.toFixed(0)} ms (the machine's own noise)`,
  );
  heldLine(`${engine}: push, plain JSON (worker)`, plain, floorMs);
  heldLine(`${engine}: push, gzip (worker)`, gzip, floorMs);
  heldLine(`${engine}: pull and merge, database in step (worker)`, pulled, floorMs);
  heldLine(`${engine}: the same over a ${LINK_MBIT / 1000} Gbit/s link (worker)`, linked, floorMs);
  console.log(
    `${engine}: push bytes on the wire: raw ${(plain.result.rawBytes / 1048576).toFixed(1)} MiB, gzip ${(gzip.result.sentBytes / 1048576).toFixed(1)} MiB (${((100 * gzip.result.sentBytes) / gzip.result.rawBytes).toFixed(1)} %)`,
  );
}

/** In the page: the bare read of every store of the library in one transaction, no library code. */
async function readFloorMs() {
  const db = window.kestoHarness.store.currentDatabase();
  if (!db.isOpen()) await db.open();
  const raw = db.backendDB();
  const names = [...raw.objectStoreNames];
  const t0 = performance.now();
  await new Promise((resolve, reject) => {
    const tx = raw.transaction(names, 'readonly');
    for (const name of names) tx.objectStore(name).getAll();
    tx.oncomplete = resolve;
    tx.onerror = () => reject(tx.error);
  });
  return performance.now() - t0;
}

/**
 * The worker runs in the desktop host's WebKitGTK (the harness page, built by bench/run.sh with
 * the account service on KESTO_BENCH_ACCOUNT_PORT, which its policy admits), on a library of its own.
 */
async function hostWorkerRuns() {
  const service = await startTestService({ port: hostAccountPort, args: ['--max-push-mb', '512'] });
  const link = await startLink(linkPort, service.url, LINK_MBIT);
  const home = makeHome('sync');
  try {
    const { token } = await service.signIn('13700009998');
    await seedHarnessHome(home, SHAPE);
    const { result } = await runProbe(
      hostHarnessBin,
      `${HARNESS_READY}
(${installBlockingProbe.toString()})();
const floorMs = await (${readFloorMs.toString()})();
return { bench: 'sync', floorMs, runs: await (${workerSyncRuns.toString()})(${JSON.stringify({ baseUrl: service.url, token })}, ${JSON.stringify({ baseUrl: link.url, token })}) };`,
      home,
    );
    printWorkerRuns('WebKitGTK', result.runs, result.floorMs);
    console.log(machineLoad());
  } finally {
    home.remove();
    await link.close();
    await service.close();
  }
}

const server = await startHarnessServer(port);
const browser = await launchBrowser();
try {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on('crash', () => console.log('[bench] the page crashed'));
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await openHarness(page, server.url);
  await loadLibrary(page, SHAPE);

  const build = [];
  const serialise = [];
  const mergeInStep = [];
  const mergeFresh = [];
  const readFloor = [];
  const writeFloor = [];
  const heaps = [];
  let bytes = 0;
  let counts = '';
  for (let run = 0; run < RUNS; run++) {
    await openHarness(page, server.url);
    await cdp.send('HeapProfiler.collectGarbage');
    const first = await page.evaluate(async (stores) => {
      const { store, sync } = window.kestoHarness;
      const db = store.currentDatabase();
      // Floor: a bare getAll of the same stores in one read-only transaction, no library code.
      if (!db.isOpen()) await db.open();
      const raw = db.backendDB();
      const names = [...Object.values(stores), 'settings', 'tombstones'];
      let t0 = performance.now();
      await new Promise((resolve, reject) => {
        const tx = raw.transaction(names, 'readonly');
        for (const name of names) tx.objectStore(name).getAll();
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
      });
      const readFloorMs = performance.now() - t0;
      t0 = performance.now();
      const payload = await sync.buildSyncPayload(db);
      const buildMs = performance.now() - t0;
      t0 = performance.now();
      const body = JSON.stringify({ data: payload, baseVer: 0 });
      const serialiseMs = performance.now() - t0;
      window.__syncBench = { payload, body };
      return {
        buildMs,
        readFloorMs,
        serialiseMs,
        bytes: new Blob([body]).size,
        counts: Object.entries(payload)
          .map(([k, v]) => `${k} ${v.length}`)
          .join(', '),
      };
    }, STORES);
    heaps.push(await heapMb(cdp));
    console.log(
      `run ${run + 1}: build ${first.buildMs.toFixed(0)} ms (read floor ${first.readFloorMs.toFixed(0)} ms), serialise ${first.serialiseMs.toFixed(0)} ms, heap ${heaps.at(-1).toFixed(0)} MB`,
    );
    const merged = await page.evaluate(
      async ([run, stores]) => {
        const { store, sync } = window.kestoHarness;
        const { payload } = window.__syncBench;
        window.__syncBench.body = null;
        // Floor of a first pull: the same records put into an empty database's stores in one
        // read-write transaction, no library code.
        const floorName = `kesto-corpus-bench-floor-${run}`;
        const floorDb = new store.KestoDatabase(floorName);
        await floorDb.open();
        const raw = floorDb.backendDB();
        let t0 = performance.now();
        await new Promise((resolve, reject) => {
          const tx = raw.transaction(Object.values(stores), 'readwrite');
          for (const [collection, name] of Object.entries(stores)) {
            const target = tx.objectStore(name);
            for (const record of payload[collection] ?? []) if (!record.deleted) target.put(record);
          }
          tx.oncomplete = resolve;
          tx.onerror = () => reject(tx.error);
        });
        const writeFloorMs = performance.now() - t0;
        floorDb.close();
        await store.KestoDatabase.delete(floorName);
        // A device already in step (every record equal): the common full pull after a login.
        t0 = performance.now();
        await sync.mergePulledData(payload, store.currentDatabase());
        const inStepMs = performance.now() - t0;
        // A new device: every record is new and written.
        const name = `kesto-corpus-bench-merge-${run}`;
        const target = new store.KestoDatabase(name);
        await target.open();
        t0 = performance.now();
        await sync.mergePulledData(payload, target);
        const freshMs = performance.now() - t0;
        const stored = await target.messages.count();
        target.close();
        await store.KestoDatabase.delete(name);
        window.__syncBench = null;
        if (stored !== payload.messages.length)
          throw new Error(`merged ${stored} of ${payload.messages.length} messages`);
        return { inStepMs, freshMs, writeFloorMs };
      },
      [run, STORES],
    );
    console.log(
      `run ${run + 1}: merge in step ${merged.inStepMs.toFixed(0)} ms, into an empty database ${merged.freshMs.toFixed(0)} ms (write floor ${merged.writeFloorMs.toFixed(0)} ms)`,
    );
    build.push(first.buildMs);
    serialise.push(first.serialiseMs);
    mergeInStep.push(merged.inStepMs);
    mergeFresh.push(merged.freshMs);
    readFloor.push(first.readFloorMs);
    writeFloor.push(merged.writeFloorMs);
    bytes = first.bytes;
    counts = first.counts;
  }

  const line = (name, times, floor) => {
    const m = median(times);
    const beside = floor
      ? `; IndexedDB floor ${median(floor).toFixed(0)} ms, ratio ${(m / median(floor)).toFixed(2)}×`
      : '';
    console.log(
      `${name.padEnd(44)} median ${m.toFixed(0).padStart(6)} ms  (goal < ${GOAL_MS} ms, ${m < GOAL_MS ? 'ok' : 'OVER GOAL'}${beside})  runs: ${times.map((t) => t.toFixed(0)).join(' ')}`,
    );
  };
  console.log(`library: ${counts}; push body ${(bytes / (1024 * 1024)).toFixed(1)} MiB`);
  line('build the push payload', build, readFloor);
  line('serialise the push body', serialise);
  line('merge as a pull, database already in step', mergeInStep, readFloor);
  line('merge as a pull into an empty database', mergeFresh, writeFloor);
  const peak = Math.max(...heaps);

  // Off the page's thread: the data worker against a real service.
  const service = await startTestService({ args: ['--max-push-mb', '512'] });
  try {
    const { token } = await service.signIn('13700009999');
    const sync = { baseUrl: service.url, token };
    await openHarness(page, server.url);
    // The documents before share this page's heap: their garbage goes first, so that collecting
    // it does not show up as the page being held.
    await cdp.send('HeapProfiler.collectGarbage');
    await page.evaluate(installBlockingProbe);
    const link = await startLink(linkPort, service.url, LINK_MBIT);
    try {
      const overLink = { baseUrl: link.url, token };
      const runs = await page.evaluate(
        `(${workerSyncRuns.toString()})(${JSON.stringify(sync)}, ${JSON.stringify(overLink)})`,
      );
      printWorkerRuns('Chromium', runs, median(readFloor));
    } finally {
      await link.close();
    }
  } finally {
    await service.close();
  }
  console.log(
    `JS heap in use with payload and body held: ${peak.toFixed(0)} MB (goal < ${GOAL_HEAP_MB} MB, ${peak < GOAL_HEAP_MB ? 'ok' : 'OVER GOAL'})`,
  );
  console.log(
    `machine: ${cpus().length} cores, load ${loadavg()
      .map((l) => l.toFixed(2))
      .join(' ')}`,
  );
  await context.close();
} finally {
  await browser.close();
  server.stop();
}

/** Typing into the composer of the production page in Chromium while the first push runs. */
async function chromiumComposerTyping(generator) {
  const service = await startTestService({ port: hostAccountPort, args: ['--max-push-mb', '512'] });
  const pages = await startPageServer(port + 2, pageWithAccount);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(pages.url);
    const driver = {
      run: (body) => page.evaluate(`(async () => { ${body} })()`),
      waitFor: (expression, timeout = 15_000) => page.waitForFunction(expression, null, { timeout }),
      key: (key) => page.keyboard.press(key),
    };
    const run = await composerTypingRun(driver, service, { shape: SHAPE, generator, phone: '13700009997' });
    console.log(composerTypingLine('Chromium', run, GOAL_TYPING_RATIO));
  } finally {
    await browser.close();
    pages.stop();
    await service.close();
  }
}

/** The same in the desktop window: the steps through WebDriver, the keys as real X11 key presses. */
async function hostComposerTyping(generator) {
  const service = await startTestService({ port: hostAccountPort, args: ['--max-push-mb', '512'] });
  const home = makeHome('typing');
  const driver = await startDriver(await freePort(), { ...process.env, ...home.env });
  const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10_000 }).trim();
  // One xdotool reading its commands as they come: a key goes out the moment it is written,
  // without a process start per key.
  const keys = spawn('xdotool', ['-'], { stdio: ['pipe', 'ignore', 'inherit'] });
  let session;
  try {
    session = await Session.create(driver, hostBin);
    await session.setTimeouts({ script: 20 * 60_000 });
    const run = await composerTypingRun(
      {
        run: (body) =>
          session.executeAsync(
            `const done = arguments[arguments.length - 1];
             (async () => { ${body} })().then(done, (e) => done({ pageError: String(e) }));`,
          ),
        waitFor: (expression, timeout) => session.waitFor(expression, timeout),
        key: async (key) => keys.stdin.write(`key ${key}\n`),
        focusWindow: async () => {
          const window = xdotool('search', '--onlyvisible', '--name', '墨栈').split('\n')[0];
          xdotool('windowfocus', '--sync', window);
        },
      },
      service,
      { shape: SHAPE, generator, phone: '13700009996' },
    );
    console.log(composerTypingLine('WebKitGTK', run, GOAL_TYPING_RATIO));
    console.log(machineLoad());
  } finally {
    keys.stdin.end();
    await session?.close();
    driver.stop();
    home.remove();
    await service.close();
  }
}

if (hostAvailable('the sync benchmarks', hostHarnessBin)) await hostWorkerRuns();
const generator = await generatorScript();
if (engineWanted('chromium')) await chromiumComposerTyping(generator);
if (hostAvailable('typing into the composer', hostBin)) await hostComposerTyping(generator);
