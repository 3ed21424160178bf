// First usable screen with a real library, in Chromium and in the desktop host (WebKitGTK):
// libraries of 0, 1, 1,000 × 50 and 10,000 × 20 conversations (× messages), each loaded again
// and again, interleaved, from navigation start to the first usable screen (see lib/usable.mjs).
// Goal: with 10,000 conversations at most 1.5× the empty library's time, in both engines.
//
// A baseline to compare with, run interleaved with the current build (the machine is shared and
// noisy, so only figures taken side by side compare):
//   KESTO_BENCH_BASELINE_DIST=<page build folder>    for Chromium
//   KESTO_BENCH_BASELINE_HOST_BIN=<host test build>  for the desktop host
import { generatorScript } from './lib/generator.mjs';
import {
  engineWanted,
  hostAvailable,
  hostBin,
  machineLoad,
  makeHome,
  runProbe,
  seedBody,
} from './lib/host.mjs';
import { launchBrowser, median, startPageServer } from './lib/server.mjs';
import { usableScreenProbe, watchUsableScreen } from './lib/usable.mjs';

const RUNS = Number(process.env.KESTO_BENCH_RUNS ?? 7);
const GOAL = 1.5;
const port = Number(process.env.KESTO_BENCH_SCREEN_PORT ?? 4411);
const baselineDist = process.env.KESTO_BENCH_BASELINE_DIST ?? '';
const baselineHostBin = process.env.KESTO_BENCH_BASELINE_HOST_BIN ?? '';

const LIBRARIES = [
  { name: 'empty library', shape: null },
  {
    name: '1 conversation × 5',
    shape: { conversations: 1, messagesPerConversation: 5, parkedPerConversation: 1 },
  },
  {
    name: '1,000 conversations × 50',
    shape: { conversations: 1000, messagesPerConversation: 50, parkedPerConversation: 2 },
  },
  {
    name: '10,000 conversations × 20',
    shape: { conversations: 10000, messagesPerConversation: 20, parkedPerConversation: 1 },
  },
];

const generator = await generatorScript();
const recordsScript = (shape) => `${generator}\nconst records = generateLibrary(${JSON.stringify(shape)});`;

function summary(label, rows, pick) {
  const base = median(rows[0].map(pick));
  console.log(label);
  LIBRARIES.forEach((lib, i) => {
    const times = rows[i].map(pick);
    const m = median(times);
    const ratio = m / base;
    const verdict =
      i === 0 ? '' : lib.shape.conversations >= 10000 ? (ratio <= GOAL ? '  ok' : '  OVER GOAL') : '';
    console.log(
      `  ${lib.name.padEnd(28)} median ${m.toFixed(0).padStart(6)} ms  ${ratio.toFixed(2)}× empty${verdict.padEnd(11)} runs: ${times.map((t) => t.toFixed(0)).join(' ')}`,
    );
  });
}

/** One build in Chromium: a browser context (its own storage) per library. */
async function chromiumVariant(browser, name, outDir, portNumber) {
  const server = await startPageServer(portNumber, outDir);
  const pages = [];
  for (const lib of LIBRARIES) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(watchUsableScreen);
    const page = await context.newPage();
    await page.goto(server.url);
    if (lib.shape) {
      await page.evaluate(`(async () => { ${seedBody(recordsScript(lib.shape), watchUsableScreen)} })()`);
    }
    pages.push(page);
  }
  return {
    name,
    rows: LIBRARIES.map(() => []),
    kinds: LIBRARIES.map(() => new Set()),
    async measure(i, keep) {
      const page = pages[i];
      await page.goto(server.url);
      await page.waitForFunction(() => window.__kestoUsable?.painted != null, null, { timeout: 300_000 });
      const s = await page.evaluate(() => window.__kestoUsable);
      this.kinds[i].add(s.kind);
      if (keep) this.rows[i].push(s.painted);
    },
    async close() {
      for (const page of pages) await page.context().close();
      server.stop();
    },
  };
}

async function chromiumRuns() {
  const browser = await launchBrowser();
  const variants = [];
  try {
    variants.push(await chromiumVariant(browser, 'current build', undefined, port));
    if (baselineDist) variants.push(await chromiumVariant(browser, 'baseline', baselineDist, port + 1));
    // The first load of each warms the caches; then every library of every build in turn.
    for (let run = 0; run < RUNS + 1; run++) {
      for (let i = 0; i < LIBRARIES.length; i++) {
        const order = run % 2 ? [...variants].reverse() : variants;
        for (const v of order) await v.measure(i, run > 0);
      }
    }
    for (const v of variants) {
      summary(
        `Chromium, ${v.name}: navigation start → first usable screen (median of ${RUNS}; ${machineLoad()})`,
        v.rows,
        (t) => t,
      );
      console.log(`  screens: ${v.kinds.map((k) => [...k].join('/')).join(', ')}`);
    }
  } finally {
    for (const v of variants) await v.close();
    await browser.close();
  }
}

async function hostRuns() {
  const variants = [{ name: 'current build', bin: hostBin, homes: [] }];
  if (baselineHostBin) variants.push({ name: 'baseline', bin: baselineHostBin, homes: [] });
  try {
    for (const v of variants) {
      v.rows = LIBRARIES.map(() => []);
      v.kinds = LIBRARIES.map(() => new Set());
      v.atLoad = 0;
      for (const lib of LIBRARIES) {
        const home = makeHome('screen');
        v.homes.push(home);
        const body = lib.shape ? seedBody(recordsScript(lib.shape), watchUsableScreen) : usableScreenProbe();
        await runProbe(v.bin, body, home);
      }
    }
    for (let run = 0; run < RUNS; run++) {
      for (let i = 0; i < LIBRARIES.length; i++) {
        const order = run % 2 ? [...variants].reverse() : variants;
        for (const v of order) {
          const { result, processMs } = await runProbe(v.bin, usableScreenProbe(), v.homes[i]);
          v.kinds[i].add(result.kind);
          if (result.atLoad) v.atLoad++;
          v.rows[i].push({ page: result.painted, process: processMs });
        }
      }
    }
    for (const v of variants) {
      summary(
        `desktop host (WebKitGTK), ${v.name}: navigation start → first usable screen (median of ${RUNS}; ${machineLoad()})`,
        v.rows,
        (r) => r.page,
      );
      summary(
        `desktop host (WebKitGTK), ${v.name}: process start → first usable screen`,
        v.rows,
        (r) => r.process,
      );
      console.log(
        `  screens: ${v.kinds.map((k) => [...k].join('/')).join(', ')}${v.atLoad ? `; ${v.atLoad} runs were usable before the load event (upper bounds)` : ''}`,
      );
    }
  } finally {
    for (const v of variants) for (const home of v.homes) home.remove();
  }
}

if (engineWanted('chromium')) await chromiumRuns();
if (hostAvailable('the first usable screen')) await hostRuns();
