// Composer benchmarks in Chromium: typing latency in a 5,000-line numbered draft (key press to
// the next animation frame, p50/p95 over 200 keystrokes in the middle of the document), and the
// ordered-list renumbering pass alone on 50,000 lines.
import {
  launchBrowser,
  median,
  openHarness,
  percentile,
  seedPageDatabase,
  startHarnessServer,
  startPageServer,
} from './lib/server.mjs';

const pagePort = Number(process.env.KESTO_BENCH_PAGE_PORT ?? 4393);
const harnessPort = Number(process.env.KESTO_BENCH_PORT ?? 4392);

const LINES = 5000;
const item = (i) => `${i + 1}. 第 ${i + 1} 条：检查模块接口并补充测试`;
// One ordered list of 5,000 consecutive items, and the same items as the composer's default
// Enter writes them (a divider line between items).
const drafts = {
  consecutive: Array.from({ length: LINES }, (_, i) => item(i)).join('\n'),
  divided: Array.from({ length: LINES }, (_, i) => item(i)).join('\n---\n'),
};

async function typingLatency(browser, url, draft) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // Seed the draft through the page's own database, then load it as a user would.
  const now = Date.now();
  await seedPageDatabase(page, url, {
    conversations: [
      {
        id: 'bench',
        title: '基准',
        color: '',
        tags: [],
        pinned: false,
        aboveLine: true,
        draft,
        order: 1000,
        selectedFixedVersionId: null,
        createdAt: now,
        updatedAt: now,
      },
    ],
  });
  await page.reload();
  await page.locator('.cm-content').waitFor();
  // Put the caret at the end of the middle line.
  await page.evaluate(
    (line) => {
      const content = document.querySelector('.cm-content');
      // CodeMirror keeps its view on the content element's tile (what EditorView.findFromDOM reads).
      const view = content?.cmTile?.root?.view ?? null;
      if (!view) throw new Error('editor view not found');
      if (view) {
        const pos = view.state.doc.line(line).to;
        view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
        view.focus();
      }
    },
    Math.floor(draft.split('\n').length / 2),
  );
  await page.locator('.cm-content').focus();
  await page.evaluate(() => {
    window.__latencies = [];
    window.addEventListener(
      'keydown',
      () => {
        const t0 = performance.now();
        requestAnimationFrame(() => window.__latencies.push(performance.now() - t0));
      },
      true,
    );
  });
  for (let i = 0; i < 200; i++) {
    await page.keyboard.press(i % 10 === 9 ? 'Backspace' : 'KeyA');
    await page.waitForTimeout(5);
  }
  await page.waitForTimeout(100);
  const latencies = await page.evaluate(() => window.__latencies);
  await page.close();
  return latencies;
}

async function renumbering(browser, url) {
  const page = await browser.newPage();
  await openHarness(page, url);
  const times = await page.evaluate(() => {
    const { renumberDoc, Text } = window.kestoHarness.editor;
    const n = 50000;
    // In order: what every keystroke meets (the pass finds nothing to change).
    const inOrder = Text.of(Array.from({ length: n }, (_, i) => (i % 2 ? '---' : `${i / 2 + 1}. 条目 ${i}`)));
    // Out of order: every item needs new digits (a pasted or reordered list).
    const shuffled = Text.of(Array.from({ length: n }, (_, i) => `${(i % 13) + 1}. 条目 ${i}`));
    const time = (doc) => {
      for (let i = 0; i < 5; i++) renumberDoc(doc); // warm up the JIT
      const out = [];
      for (let i = 0; i < 9; i++) {
        const t0 = performance.now();
        renumberDoc(doc);
        out.push(performance.now() - t0);
      }
      return out;
    };
    return { inOrder: time(inOrder), shuffled: time(shuffled) };
  });
  await page.close();
  return times;
}

const pageServer = await startPageServer(pagePort);
const harness = await startHarnessServer(harnessPort);
const browser = await launchBrowser();
try {
  for (const [kind, draft] of Object.entries(drafts)) {
    const lat = await typingLatency(browser, pageServer.url, draft);
    console.log(
      `typing latency, ${LINES} numbered items (${kind}), ${lat.length} keys`.padEnd(58) +
        ` p50 ${percentile(lat, 50).toFixed(1)} ms, p95 ${percentile(lat, 95).toFixed(1)} ms  (goal p95 < 16 ms)`,
    );
  }
  const rn = await renumbering(browser, harness.url);
  for (const [kind, times] of Object.entries(rn)) {
    console.log(
      `renumbering pass alone, 50,000 lines (${kind === 'inOrder' ? 'in order' : 'all renumbered'})`.padEnd(
        58,
      ) +
        ` median ${median(times).toFixed(2)} ms  (goal < 5 ms)  runs: ${times.map((t) => t.toFixed(2)).join(' ')}`,
    );
  }
} finally {
  await browser.close();
  pageServer.stop();
  harness.stop();
}
