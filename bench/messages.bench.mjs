// Message view benchmark in Chromium on the real page (page/dist): opening a conversation of
// 2,000 messages, from the click on its row (which selects it) to the frame after the DOM holds
// its last card. Median of several runs, each on a fresh page load.
import { writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { loadGenerator } from './lib/generator.mjs';
import { launchBrowser, median, seedPageDatabase, startPageServer } from './lib/server.mjs';

const RUNS = Number(process.env.KESTO_BENCH_RUNS ?? 7);
const GOAL_MS = 150;
const SHAPE = { conversations: 2, messagesPerConversation: 2000, parkedPerConversation: 0 };
const port = Number(process.env.KESTO_BENCH_MESSAGES_PORT ?? 4393);

/** A fresh page load, up to the cards of the conversation active at start. */
async function reload(page, url) {
  await page.goto(url);
  await page.locator('[data-message-id]').first().waitFor();
}

/** Opens the conversation that is not shown and returns the time until its last card was painted. */
async function timeOpen(page, library) {
  return page.evaluate((lib) => {
    const shown = document.querySelector('[data-message-id]')?.getAttribute('data-message-id') ?? '';
    const target = lib.conversations.find((c) => !shown.startsWith(c.id));
    const lastId = lib.messages.filter((m) => m.conversationId === target.id).at(-1).id;
    const row = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === target.title);
    if (!row) throw new Error(`no row for ${target.title}`);
    return new Promise((resolve) => {
      const afterPaint = () =>
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve(performance.now() - t0);
          channel.port2.postMessage(null);
        });
      const observer = new MutationObserver(() => {
        if (!document.querySelector(`[data-message-id="${lastId}"]`)) return;
        observer.disconnect();
        afterPaint();
      });
      observer.observe(document.body, { childList: true, subtree: true });
      const t0 = performance.now();
      row.click();
    });
  }, library);
}

const generateLibrary = await loadGenerator();
const library = generateLibrary(SHAPE);
const server = await startPageServer(port);
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await seedPageDatabase(page, server.url, library);
  const times = [];
  // KESTO_BENCH_PROFILE=<file>: the last run is recorded as a CPU profile for Chromium's tools.
  const profilePath = process.env.KESTO_BENCH_PROFILE;
  const cdp = profilePath ? await context.newCDPSession(page) : null;
  for (let i = 0; i < RUNS; i++) {
    if (cdp && i === RUNS - 1) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
      await reload(page, server.url);
      await cdp.send('Profiler.start');
      times.push(await timeOpen(page, library));
      const { profile } = await cdp.send('Profiler.stop');
      writeFileSync(profilePath, JSON.stringify(profile));
      continue;
    }
    await reload(page, server.url);
    times.push(await timeOpen(page, library));
  }
  const mounted = await page.locator('[data-message-id]').count();
  await context.close();
  const m = median(times);
  console.log(
    `${'open a conversation of 2,000 messages (click → last card painted)'.padEnd(66)} median ${m
      .toFixed(1)
      .padStart(7)} ms  (goal < ${GOAL_MS} ms, ${m < GOAL_MS ? 'ok' : 'OVER GOAL'})  runs: ${times
      .map((t) => t.toFixed(1))
      .join(' ')}  cards mounted: ${mounted}  (load ${loadavg()[0].toFixed(1)} on ${cpus().length} cores)`,
  );
} finally {
  await browser.close();
  server.stop();
}
