// Search benchmark in Chromium on the built page (page/dist): a library of 100,000 messages and
// parked drafts, and the time from a keystroke in the search field to its results painted.
// The library comes from the deterministic generator (through the harness page) and is written
// into the page's own IndexedDB before the page is loaded again.
import {
  launchBrowser,
  median,
  openHarness,
  percentile,
  seedPageDatabase,
  startHarnessServer,
  startPageServer,
} from './lib/server.mjs';

const GOAL_MS = 50;
const SHAPE = { conversations: 1000, messagesPerConversation: 95, parkedPerConversation: 5 };
const harnessPort = Number(process.env.KESTO_BENCH_SEARCH_PORT ?? 4401);
const pagePort = harnessPort + 1;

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

const harness = await startHarnessServer(harnessPort);
const pageServer = await startPageServer(pagePort);
const browser = await launchBrowser();
try {
  const lib = await generate(browser, harness.url);
  const total = lib.messages.length + lib.parkedItems.length;
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await seed(page, pageServer.url, lib);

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
    `search corpus of ${total.toLocaleString('en')} records read and shown in ${Date.now() - t0} ms (once per search; longest task ${longest.toFixed(0)} ms)`,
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
  report('query matching nearly every record ("the")', broad, `  (hits drawn: ${(await shown(page)).hits})`);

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
  await context.close();
} finally {
  await browser.close();
  pageServer.stop();
  harness.stop();
}
