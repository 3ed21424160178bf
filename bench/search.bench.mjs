// Search benchmark on the built page (page/dist): a library of 100,000 messages and parked
// drafts, and the time from a keystroke in the search field to its results painted.
// The library comes from the deterministic generator and is written into the page's own
// IndexedDB before the page is loaded again.
//   Chromium: real key presses (timed from the input event), and the same by the page's editing
//   command (timed in the page), as in the desktop host (WebKitGTK), where no key presses can be
//   sent from outside.
// The first keystroke of a search also reads the search corpus from the database; beside it, its
// raw IndexedDB floor (lib/floor.mjs): getAll of the same two stores in one transaction, in the
// same page, each on its own fresh load interleaved with the search runs.
import { floorText, installRawIndexedDb } from './lib/floor.mjs';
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
import {
  launchBrowser,
  median,
  openHarness,
  percentile,
  seedPageDatabase,
  startHarnessServer,
  startPageServer,
} from './lib/server.mjs';
import { usableScreenProbe, watchUsableScreen } from './lib/usable.mjs';

const GOAL_MS = 50;
const SHAPE = { conversations: 1000, messagesPerConversation: 95, parkedPerConversation: 5 };
const harnessPort = Number(process.env.KESTO_BENCH_SEARCH_PORT ?? 4401);
const pagePort = harnessPort + 1;
const FIRST_RUNS = Number(process.env.KESTO_BENCH_RUNS ?? 5);

// The keys typed by editing command after the first "r" (Backspace deletes, SelectAll selects
// the query so the next key replaces it and the search stays open).
const REFACTOR = [...'efactor', ...Array(7).fill('Backspace')];
const BROAD = ['SelectAll', 't', ...Array(3).fill(['h', 'e', 'Backspace', 'Backspace']).flat(), 'h', 'e'];
const NONE = [
  'SelectAll',
  'z',
  ...Array(3)
    .fill(['q', 'x', 'j', ...Array(3).fill('Backspace')])
    .flat(),
  'q',
  'x',
  'j',
];

// ---- Page-side steps (serialised into the page: self-contained) ----

/**
 * Opens the search and types "r" by editing command; answers the time from the command to the
 * first frame after message hits are in the document (the corpus read from the database, scanned
 * and drawn).
 */
async function firstSearch() {
  document.querySelector('button[aria-label="搜索"]').click();
  let field = document.querySelector('.list-search-field');
  while (!field) {
    await new Promise((r) => setTimeout(r, 5));
    field = document.querySelector('.list-search-field');
  }
  field.focus();
  const shown = () => document.querySelector('.search-hit-tag--message') !== null;
  const t0 = performance.now();
  const painted = new Promise((resolve) => {
    const done = () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now())));
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      observer.disconnect();
      done();
    });
    observer.observe(document.body, { childList: true, subtree: true });
    document.execCommand('insertText', false, 'r');
    if (shown()) {
      observer.disconnect();
      done();
    }
  });
  const ms = (await painted) - t0;
  return { bench: 'search', ms, typed: field.value };
}

/** The same records as the search corpus, read with bare IndexedDB (the page's database is open). */
async function searchFloor() {
  const { open, req } = window.__raw;
  const db = await open();
  const t0 = performance.now();
  const tx = db.transaction(['messages', 'parkedItems'], 'readonly');
  const [messages, parked] = await Promise.all([
    req(tx.objectStore('messages').getAll()),
    req(tx.objectStore('parkedItems').getAll()),
  ]);
  const ms = performance.now() - t0;
  db.close();
  return { bench: 'search-floor', ms, records: messages.length + parked.length };
}

/** Types keys into the open search field by editing command, each timed to the frame after it. */
async function typeSearch(keys) {
  const field = document.querySelector('.list-search-field');
  field.focus();
  const times = [];
  const scripted = []; // the same, and the microtasks the input queued (the page's render)
  const commands = []; // the editing command itself, with the page's synchronous handling of the input
  const hitsFor = {}; // query → hits drawn
  for (const key of keys) {
    if (key === 'SelectAll') {
      field.select();
      continue;
    }
    const t0 = performance.now();
    if (key === 'Backspace') document.execCommand('delete');
    else document.execCommand('insertText', false, key);
    commands.push(performance.now() - t0);
    await Promise.resolve(); // after the page's own microtasks queued by the input (a render, a DOM read-back)
    scripted.push(performance.now() - t0);
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
    times.push(performance.now() - t0);
    hitsFor[field.value] = document.querySelectorAll('.search-hit').length;
    await new Promise((r) => setTimeout(r, 5));
  }
  return {
    times,
    commands,
    scripted,
    hitsFor,
    hits: document.querySelectorAll('.search-hit').length,
    none: document.querySelector('.list-empty')?.textContent === '无匹配结果',
  };
}

async function generate(browser, url) {
  const page = await browser.newPage();
  await openHarness(page, url);
  const lib = await page.evaluate((shape) => window.kestoHarness.generateLibrary(shape), SHAPE);
  await page.close();
  return lib;
}

/** Writes the library into the page's database (created by its first load), then loads it again. */
async function seed(page, url, lib) {
  await seedPageDatabase(page, url, lib);
  await page.reload();
  await page.locator('.conv-item').first().waitFor({ timeout: 60_000 });
}

/** Installs the timer: from the keystroke's input to the first frame painted after it. */
async function installTimer(page) {
  await page.evaluate(() => {
    const field = document.querySelector('.list-search-field');
    window.__searchTimes = [];
    field.addEventListener('beforeinput', () => {
      const t0 = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.__searchTimes.push(performance.now() - t0)));
    });
  });
}

async function keystroke(page, key) {
  const before = await page.evaluate(() => window.__searchTimes.length);
  if (key.length === 1) await page.keyboard.type(key);
  else await page.keyboard.press(key);
  await page.waitForFunction((n) => window.__searchTimes.length > n, before);
  return page.evaluate(() => window.__searchTimes.at(-1));
}

async function shown(page) {
  return page.evaluate(() => ({
    hits: document.querySelectorAll('.search-hit').length,
    none: document.querySelector('.list-empty')?.textContent === '无匹配结果',
  }));
}

function report(name, times, extra = '') {
  const m = median(times);
  const verdict = m < GOAL_MS ? 'ok' : 'OVER GOAL';
  console.log(
    `${name.padEnd(52)} median ${m.toFixed(1).padStart(6)} ms  p95 ${percentile(times, 95).toFixed(1).padStart(6)} ms  (goal < ${GOAL_MS} ms, ${verdict})  n=${times.length}${extra}`,
  );
}

function reportFirst(label, runs, floors) {
  const times = runs.map((r) => r.ms);
  const floorTimes = floors.map((r) => r.ms);
  const typed = runs.every((r) => r.typed === 'r') ? '' : '  (THE COMMAND DID NOT TYPE "r")';
  console.log(
    `${label.padEnd(52)} median ${median(times).toFixed(1).padStart(6)} ms  ${floorTimes.length ? floorText(times, floorTimes) : ''}${typed}`,
  );
  console.log(
    `    runs: ${times.map((t) => t.toFixed(0)).join(' ')}  | floor runs (getAll of messages and parkedItems, ${floors[0]?.records.toLocaleString('en')} records): ${floorTimes.map((t) => t.toFixed(0)).join(' ')}`,
  );
}

/** The keystroke series by editing command, as printed for both engines. */
function reportTyped(total, refactor, broad, none) {
  const split = (r) =>
    `; the command alone median ${median(r.commands).toFixed(1)} ms, with the render it set off ${median(r.scripted).toFixed(1)} ms`;
  report(
    `typing "refactor" and back, ${total.toLocaleString('en')} records`,
    refactor.times,
    `  (hits drawn: ${refactor.hitsFor.refactor}${split(refactor)})`,
  );
  report(
    'query matching nearly every record ("the")',
    broad.times,
    `  (hits drawn: ${broad.hits}${split(broad)})`,
  );
  report(
    'query matching nothing ("zqxj")',
    none.times,
    `  (${none.none ? '无匹配结果' : 'UNEXPECTED HITS'}${split(none)})`,
  );
}

/** FIRST_RUNS pairs (one unmeasured pair first), each side on its own fresh load, in alternating order. */
async function firstSearchPairs(measure) {
  const rows = { search: [], floor: [] };
  for (let run = 0; run <= FIRST_RUNS; run++) {
    const order = run % 2 ? ['floor', 'search'] : ['search', 'floor'];
    for (const kind of order) {
      const result = await measure(kind);
      if (run > 0) rows[kind].push(result);
    }
  }
  return rows;
}

async function chromiumRuns(lib) {
  const total = lib.messages.length + lib.parkedItems.length;
  const browser = await launchBrowser();
  const pageServer = await startPageServer(pagePort);
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await seed(page, pageServer.url, lib);
    const freshLoad = async () => {
      await page.reload();
      await page.locator('.conv-item').first().waitFor({ timeout: 60_000 });
    };
    console.log(`Chromium (${machineLoad()})`);

    const pairs = await firstSearchPairs(async (kind) => {
      await freshLoad();
      await page.evaluate(installRawIndexedDb);
      return page.evaluate(kind === 'search' ? firstSearch : searchFloor);
    });
    reportFirst(
      `first keystroke "r" by editing command, ${total.toLocaleString('en')} records`,
      pairs.search,
      pairs.floor,
    );

    await freshLoad();
    await page.getByRole('button', { name: '搜索', exact: true }).click();
    await installTimer(page);

    // The first keystroke of a search also reads the corpus; timed to the message hits shown,
    // with the longest stretch the page could not answer input meanwhile.
    await page.evaluate(() => {
      window.__longest = 0;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__longest = Math.max(window.__longest, e.duration);
      }).observe({ type: 'longtask' });
    });
    const t0 = Date.now();
    await page.keyboard.type('r');
    await page.locator('.search-hit-tag', { hasText: '消息' }).first().waitFor({ timeout: 60_000 });
    const longest = await page.evaluate(() => window.__longest);
    console.log(
      `real key "r": search corpus of ${total.toLocaleString('en')} records read and shown in ${Date.now() - t0} ms (once per search, timed from outside the page; longest task ${longest.toFixed(0)} ms)`,
    );

    const typing = [];
    for (const key of 'efactor') typing.push(await keystroke(page, key));
    const refactor = await shown(page);
    for (let i = 0; i < 7; i++) typing.push(await keystroke(page, 'Backspace'));
    report(
      `typing "refactor" and back, ${total.toLocaleString('en')} records`,
      typing,
      `  (hits drawn: ${refactor.hits})`,
    );

    // Most records hold "the": the largest hit list. Selecting the query and typing over it keeps
    // the search active, so the corpus is not read again.
    await page.keyboard.press('Control+A');
    const broad = [await keystroke(page, 't')];
    for (let round = 0; round < 4; round++) {
      for (const key of 'he') broad.push(await keystroke(page, key));
      if (round === 3) break;
      for (let i = 0; i < 2; i++) broad.push(await keystroke(page, 'Backspace'));
    }
    report(
      'query matching nearly every record ("the")',
      broad,
      `  (hits drawn: ${(await shown(page)).hits})`,
    );

    // A query that matches nothing scans every record to the end.
    await page.keyboard.press('Control+A');
    const none = [await keystroke(page, 'z')];
    for (let round = 0; round < 4; round++) {
      for (const key of 'qxj') none.push(await keystroke(page, key));
      if (round === 3) break;
      for (let i = 0; i < 3; i++) none.push(await keystroke(page, 'Backspace'));
    }
    report(
      'query matching nothing ("zqxj")',
      none,
      (await shown(page)).none ? '  (无匹配结果)' : '  (UNEXPECTED HITS)',
    );

    console.log('  the same keys by editing command:');
    await freshLoad();
    await page.evaluate(firstSearch);
    reportTyped(
      total,
      await page.evaluate(typeSearch, REFACTOR),
      await page.evaluate(typeSearch, BROAD),
      await page.evaluate(typeSearch, NONE),
    );
    await context.close();
  } finally {
    await browser.close();
    pageServer.stop();
  }
}

async function hostRuns(total) {
  const home = makeHome('search');
  const usable = `(${watchUsableScreen.toString()})();
while (window.__kestoUsable.painted === null) await new Promise((r) => setTimeout(r, 5));
(${installRawIndexedDb.toString()})();`;
  try {
    const records = `${await generatorScript()}\nconst records = generateLibrary(${JSON.stringify(SHAPE)});`;
    await runProbe(hostBin, seedBody(records, watchUsableScreen), home);
    await runProbe(hostBin, usableScreenProbe(), home); // the first start on the seeded library
    console.log(`desktop host, WebKitGTK: a new process per run (${machineLoad()})`);
    const pairs = await firstSearchPairs(async (kind) => {
      const step = kind === 'search' ? firstSearch : searchFloor;
      return (await runProbe(hostBin, `${usable}\nreturn await (${step.toString()})();`, home)).result;
    });
    reportFirst(
      `first keystroke "r" by editing command, ${total.toLocaleString('en')} records`,
      pairs.search,
      pairs.floor,
    );
    const series = `${usable}
await (${firstSearch.toString()})();
const typeSearch = ${typeSearch.toString()};
return { bench: 'search-typing', refactor: await typeSearch(${JSON.stringify(REFACTOR)}),
  broad: await typeSearch(${JSON.stringify(BROAD)}), none: await typeSearch(${JSON.stringify(NONE)}) };`;
    const { refactor, broad, none } = (await runProbe(hostBin, series, home)).result;
    reportTyped(total, refactor, broad, none);
  } finally {
    home.remove();
  }
}

const total = SHAPE.conversations * (SHAPE.messagesPerConversation + SHAPE.parkedPerConversation);
if (engineWanted('chromium')) {
  const harness = await startHarnessServer(harnessPort);
  const browser = await launchBrowser();
  let lib;
  try {
    lib = await generate(browser, harness.url);
  } finally {
    await browser.close();
    harness.stop();
  }
  await chromiumRuns(lib);
}
if (hostAvailable('the search')) await hostRuns(total);
