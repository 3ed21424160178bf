// Quick picker benchmark on the built page (page/dist) in Chromium: a library of 10,000
// conversations (titles and tags) and 1,000 favourites, written into the page's own IndexedDB
// before the page is loaded again. Real key presses throughout.
//   open: from the picker key's keydown to the picker in the document (the work of the press),
//         and to the next animation frame after it (when it is painted). The first opening after
//         the load also takes the matcher's snapshot of the lists; later ones reuse it.
//   keystroke: from each key's keydown in the search field to its results in the document, and
//         to the next frame; a broad query (everything matches), a narrow one and one that
//         matches nothing.
import { loadGenerator } from './lib/generator.mjs';
import { launchBrowser, median, percentile, seedPageDatabase, startPageServer } from './lib/server.mjs';

const FRAME_MS = 16.7;
const KEY_GOAL_MS = 16;
const SHAPE = { conversations: 10_000, messagesPerConversation: 0, parkedPerConversation: 0 };
const FAVOURITES = 1_000;
const OPENINGS = Number(process.env.KESTO_BENCH_RUNS ?? 10);
const port = Number(process.env.KESTO_BENCH_PICKER_PORT ?? 4411);

const WORDS = [
  '部署',
  '检查',
  'refactor',
  'parser',
  '接口',
  '测试',
  'cache',
  '提示词',
  'build',
  '上线',
  '评审',
];

function library(generateLibrary) {
  const lib = generateLibrary(SHAPE);
  lib.conversations.forEach((c, i) => {
    c.tags = [WORDS[i % WORDS.length], WORDS[(i * 7) % WORDS.length]];
  });
  const favorites = [];
  for (let i = 0; i < FAVOURITES; i++) {
    const words = Array.from({ length: 30 + (i % 50) }, (_, w) => WORDS[(i * 13 + w * 5) % WORDS.length]);
    favorites.push({
      id: `fav-${String(i).padStart(5, '0')}`,
      title: i % 4 === 0 ? '' : `收藏 ${i} ${WORDS[i % WORDS.length]}`,
      content: `${words.join(' ')}\n${words.slice(0, 10).join(' ')}`,
      template: i % 10 === 0,
      order: (i + 1) * 1000,
      updatedAt: i,
    });
  }
  return { conversations: lib.conversations, favorites };
}

// ---- Page-side steps (serialised into the page: self-contained) ----

/**
 * Notes, for each key press, when its change shows up in the document and the frame after. Runs
 * before the page's scripts, so its capturing key listener is the first to see every press.
 */
function installProbe() {
  const probe = { key: null, done: [] };
  window.kestoPickerProbe = probe;
  window.addEventListener(
    'keydown',
    (event) => {
      probe.key = {
        key: event.key,
        at: event.timeStamp,
        handled: performance.now(),
        mutated: null,
        frame: null,
      };
      const pending = probe.key;
      const observer = new MutationObserver(() => {
        if (pending.mutated !== null) return;
        pending.mutated = performance.now();
        observer.disconnect();
        requestAnimationFrame(() => {
          pending.frame = performance.now();
          probe.done.push(pending);
        });
      });
      observer.observe(document.body, {
        childList: true,
        subtree: true,
        characterData: true,
        attributes: true,
      });
    },
    true,
  );
}

function takeProbe() {
  const probe = window.kestoPickerProbe;
  const out = probe.done
    .filter((k) => k.key !== 'Escape' && k.key !== 'Control')
    .map((k) => ({ work: k.mutated - k.at, frame: k.frame - k.at, queued: k.handled - k.at }));
  probe.done = [];
  return out;
}

// ---- Node side ----

const ms = (v) => `${v.toFixed(1)} ms`;

function line(label, samples, goal) {
  const work = samples.map((s) => s.work);
  const frame = samples.map((s) => s.frame);
  const verdict = (v) => (v <= goal ? 'ok' : 'OVER');
  return (
    `  ${label.padEnd(34)} in document median ${ms(median(work))}, p95 ${ms(percentile(work, 95))} ` +
    `(goal ${goal} ms: ${verdict(percentile(work, 95))}); painted median ${ms(median(frame))}, ` +
    `p95 ${ms(percentile(frame, 95))}; of which waiting for the page to take the key: median ` +
    `${ms(median(samples.map((s) => s.queued)))}  [n=${samples.length}]`
  );
}

async function settle(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 30))));
}

async function typeTimed(page, text) {
  const samples = [];
  for (const ch of text) {
    await page.keyboard.press(ch === ' ' ? 'Space' : ch);
    await page.waitForFunction(() => window.kestoPickerProbe.done.length > 0);
    await settle(page);
    samples.push(...(await page.evaluate(takeProbe)));
  }
  return samples;
}

async function main() {
  const generateLibrary = await loadGenerator();
  const server = await startPageServer(port);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await seedPageDatabase(page, server.url, library(generateLibrary));
    // Before the page's own scripts: the probe's key listener must run ahead of the page's.
    await page.addInitScript(installProbe);
    await page.reload();
    await page.locator('.composer .cm-content').waitFor();
    await page.waitForFunction(() => document.querySelectorAll('.conv-item').length > 0);
    await page.waitForTimeout(1500); // the rest of a long list is read after the first frame
    await page.locator('.composer .cm-content').click();
    await settle(page);
    await page.evaluate(takeProbe);

    const picker = page.getByRole('dialog', { name: '快速选择' });
    const openings = [];
    for (let i = 0; i < OPENINGS; i++) {
      await page.keyboard.press('Control+k');
      await picker.waitFor();
      await settle(page);
      openings.push(...(await page.evaluate(takeProbe)));
      await page.keyboard.press('Escape');
      await picker.waitFor({ state: 'hidden' });
      await settle(page);
      await page.evaluate(takeProbe);
    }

    await page.keyboard.press('Control+k');
    await picker.waitFor();
    await settle(page);
    await page.evaluate(takeProbe);
    const broad = await typeTimed(page, 'ar');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Backspace');
    await settle(page);
    await page.evaluate(takeProbe);
    const narrow = await typeTimed(page, 'refactor 99');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Backspace');
    await settle(page);
    await page.evaluate(takeProbe);
    const none = await typeTimed(page, 'zqxj');

    const shown = await picker.getByRole('option').count();
    console.log(
      `picker (Chromium): ${SHAPE.conversations} conversations, ${FAVOURITES} favourites; ` +
        `${shown} results shown for the last query`,
    );
    console.log(line('first open (snapshot taken)', openings.slice(0, 1), FRAME_MS));
    console.log(line('open again', openings.slice(1), FRAME_MS));
    console.log(line('keystroke, broad ("ar")', broad, KEY_GOAL_MS));
    console.log(line('keystroke, narrow ("refactor 99")', narrow, KEY_GOAL_MS));
    console.log(line('keystroke, no match ("zqxj")', none, KEY_GOAL_MS));
    if (process.env.KESTO_BENCH_PICKER_KEYS)
      console.log([...broad, ...narrow, ...none].map((s) => s.work.toFixed(1)).join(' '));
    console.log(line('keystroke, all', [...broad, ...narrow, ...none], KEY_GOAL_MS));
  } finally {
    await browser.close();
    server.stop();
  }
}

await main();
