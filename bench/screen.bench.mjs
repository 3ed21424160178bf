// First usable screen with a real library, in Chromium and in the desktop host (WebKitGTK):
// libraries of 0, 1, 1,000 × 50 and 10,000 × 20 conversations (× messages), each loaded again
// and again, interleaved, from navigation start to the first usable screen (see lib/usable.mjs).
// Goal: with 10,000 conversations at most 1.5× the empty library's time, in both engines.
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

async function chromiumRuns() {
  const server = await startPageServer(port);
  const browser = await launchBrowser();
  try {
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
    const rows = LIBRARIES.map(() => []);
    const kinds = LIBRARIES.map(() => new Set());
    for (let run = 0; run < RUNS + 1; run++) {
      for (const [i, page] of pages.entries()) {
        await page.goto(server.url);
        await page.waitForFunction(() => window.__kestoUsable?.painted != null, null, { timeout: 300_000 });
        const s = await page.evaluate(() => window.__kestoUsable);
        kinds[i].add(s.kind);
        if (run > 0) rows[i].push(s.painted); // the first load of each warms the caches
      }
    }
    for (const page of pages) await page.context().close();
    summary(
      `Chromium: navigation start → first usable screen (median of ${RUNS}; ${machineLoad()})`,
      rows,
      (t) => t,
    );
    console.log(`  screens: ${kinds.map((k) => [...k].join('/')).join(', ')}`);
  } finally {
    await browser.close();
    server.stop();
  }
}

async function hostRuns() {
  const homes = [];
  try {
    for (const lib of LIBRARIES) {
      const home = makeHome('screen');
      homes.push(home);
      if (lib.shape) await runProbe(hostBin, seedBody(recordsScript(lib.shape), watchUsableScreen), home);
      else await runProbe(hostBin, usableScreenProbe(), home);
    }
    const rows = LIBRARIES.map(() => []);
    const kinds = LIBRARIES.map(() => new Set());
    let atLoad = 0;
    for (let run = 0; run < RUNS; run++) {
      for (const [i, home] of homes.entries()) {
        const { result, processMs } = await runProbe(hostBin, usableScreenProbe(), home);
        kinds[i].add(result.kind);
        if (result.atLoad) atLoad++;
        rows[i].push({ page: result.painted, process: processMs });
      }
    }
    summary(
      `desktop host (WebKitGTK): navigation start → first usable screen (median of ${RUNS}; ${machineLoad()})`,
      rows,
      (r) => r.page,
    );
    summary('desktop host (WebKitGTK): process start → first usable screen', rows, (r) => r.process);
    console.log(
      `  screens: ${kinds.map((k) => [...k].join('/')).join(', ')}${atLoad ? `; ${atLoad} runs were usable before the load event (upper bounds)` : ''}`,
    );
  } finally {
    for (const home of homes) home.remove();
  }
}

if (engineWanted('chromium')) await chromiumRuns();
if (hostAvailable('the first usable screen')) await hostRuns();
