// Composer benchmarks: typing latency in a 5,000-line numbered draft (key press to the next
// animation frame, p50/p95 over 200 keystrokes in the middle of the document), and the
// ordered-list renumbering pass alone on 50,000 lines. Typing is measured twice in Chromium (real
// key presses, and the page's own editing command) and with the editing command in the desktop
// host (WebKitGTK), where no key presses can be sent from outside. Beside the editing-command
// figures: the same keys typed into a bare editable line, the engine's own floor for a keystroke.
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
import { watchUsableScreen } from './lib/usable.mjs';

const pagePort = Number(process.env.KESTO_BENCH_PAGE_PORT ?? 4393);
const harnessPort = Number(process.env.KESTO_BENCH_PORT ?? 4392);

const LINES = 5000;
// One ordered list of 5,000 consecutive items, and the same items as the composer's default
// Enter writes them (a divider line between items). Self-contained, so the desktop probe can
// build the draft in the page: a 5,000-line draft is too long for a command-line argument.
function makeDraft(lines, separator) {
  return Array.from({ length: lines }, (_, i) => `${i + 1}. 第 ${i + 1} 条：检查模块接口并补充测试`).join(
    separator,
  );
}
const separators = { consecutive: '\n', divided: '\n---\n' };
const drafts = Object.fromEntries(
  Object.entries(separators).map(([kind, separator]) => [kind, makeDraft(LINES, separator)]),
);

/** Conversations besides the one typed in, each with a short draft of its own. */
function otherConversations(count) {
  return Array.from({ length: count }, (_, i) => ({
    ...benchConversation(`草稿 ${i + 1}`),
    id: `other-${String(i).padStart(6, '0')}`,
    title: `对话 ${i + 1}`,
    aboveLine: false,
    order: 2000 + i * 1000,
  }));
}

async function typingLatency(browser, url, draft, others = 0) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // Seed the draft through the page's own database, then load it as a user would.
  await seedPageDatabase(page, url, {
    conversations: [...otherConversations(others), benchConversation(draft)],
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

function benchConversation(draft) {
  const now = Date.UTC(2025, 0, 1);
  return {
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
  };
}

/**
 * In the page: puts the caret at the end of the middle line, then types 200 keys with the
 * browser's own editing command (insertText; every tenth a deletion), each timed to the next
 * animation frame. Checks that the text really changed. The same keys typed into a bare editable
 * line beside the editor give the engine's own floor: what a keystroke costs with no editor and no
 * page listening.
 */
async function typeByCommand() {
  const content = document.querySelector('.cm-content');
  const view = content?.cmTile?.root?.view ?? null;
  if (!view) throw new Error('editor view not found');
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  // Each key is typed 5 ms after a frame and timed to the next frame.
  async function typeKeys(count) {
    const latencies = [];
    const inFrame = []; // from the start of the frame after the keystroke to the end of its callbacks
    const scripted = []; // the same, and the microtasks the input queued (the editor's update)
    const commands = []; // the editing command itself, with the editor's synchronous handling
    for (let i = 0; i < count; i++) {
      // Registered before the keystroke, so it runs first in the next frame, ahead of the editor's
      // own measuring pass: splits the latency into waiting for the frame and work inside it.
      let frameStart = 0;
      requestAnimationFrame(() => {
        frameStart = performance.now();
      });
      const t0 = performance.now();
      if (i % 10 === 9) document.execCommand('delete');
      else document.execCommand('insertText', false, 'a');
      commands.push(performance.now() - t0);
      await Promise.resolve(); // after the page's own microtasks queued by the input (a render, a DOM read-back)
      scripted.push(performance.now() - t0);
      await frame();
      latencies.push(performance.now() - t0);
      inFrame.push(performance.now() - frameStart);
      await sleep(5);
    }
    return { latencies, inFrame, scripted, commands };
  }

  // The floor first, on a line of its own that nothing listens to.
  const bare = document.createElement('div');
  bare.contentEditable = 'true';
  bare.textContent = '第 1 条：检查模块接口并补充测试';
  bare.style.cssText =
    'position:fixed;left:0;bottom:0;width:400px;white-space:pre;background:#fff;z-index:99';
  document.body.append(bare);
  bare.focus();
  getSelection().selectAllChildren(bare);
  getSelection().collapseToEnd();
  await sleep(300);
  const floor = (await typeKeys(200)).latencies;
  bare.remove();

  const line = Math.floor(view.state.doc.lines / 2);
  view.dispatch({ selection: { anchor: view.state.doc.line(line).to }, scrollIntoView: true });
  view.focus();
  await sleep(1500); // let the first parse and the layout settle
  // The same wait with no typing: what the engine's frame scheduling alone costs.
  const idle = [];
  for (let i = 0; i < 100; i++) {
    const t0 = performance.now();
    await frame();
    idle.push(performance.now() - t0);
    await sleep(5);
  }
  const before = view.state.doc.length;
  const typed = await typeKeys(200);
  return { bench: 'typing', ...typed, idle, floor, grew: view.state.doc.length - before };
}

function typingLine(label, { latencies: lat, commands, scripted, inFrame, idle, floor, grew }) {
  const ok = grew === 160 ? '' : `  (TEXT GREW BY ${grew}, NOT 160: the command did not type)`;
  const p = (values, n) => percentile(values, n).toFixed(1);
  const frame = ` [the command alone p50 ${p(commands, 50)} ms, p95 ${p(commands, 95)} ms; with the microtasks it set off p50 ${p(scripted, 50)} ms; in the frame (the editor's measuring) p50 ${p(inFrame, 50)} ms; next frame without typing p50 ${p(idle, 50)} ms, p95 ${p(idle, 95)} ms; floor: a bare editable line, same keys, p50 ${p(floor, 50)} ms, p95 ${p(floor, 95)} ms]`;
  return `${label.padEnd(58)} p50 ${p(lat, 50)} ms, p95 ${p(lat, 95)} ms  (goal p95 < 16 ms)${frame}${ok}`;
}

async function typingByCommandChromium(browser, url, draft) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seedPageDatabase(page, url, { conversations: [benchConversation(draft)] });
  await page.reload();
  await page.locator('.cm-content').waitFor();
  const result = await page.evaluate(typeByCommand);
  await page.close();
  return result;
}

async function typingByCommandHost(separator) {
  const home = makeHome('editor');
  try {
    const draft = `(${makeDraft.toString()})(${LINES}, ${JSON.stringify(separator)})`;
    const records = `const records = { conversations: [{ ...${JSON.stringify(benchConversation(''))}, draft: ${draft} }] };`;
    await runProbe(hostBin, seedBody(records, watchUsableScreen), home);
    const probe = `(${watchUsableScreen.toString()})();
while (window.__kestoUsable.painted === null) await new Promise((r) => setTimeout(r, 20));
return await (${typeByCommand.toString()})();`;
    return (await runProbe(hostBin, probe, home)).result;
  } finally {
    home.remove();
  }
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
  if (engineWanted('chromium')) {
    console.log(`Chromium (${machineLoad()})`);
    for (const [kind, draft] of Object.entries(drafts)) {
      const lat = await typingLatency(browser, pageServer.url, draft);
      console.log(
        `typing latency, ${LINES} numbered items (${kind}), ${lat.length} keys`.padEnd(58) +
          ` p50 ${percentile(lat, 50).toFixed(1)} ms, p95 ${percentile(lat, 95).toFixed(1)} ms  (goal p95 < 16 ms)`,
      );
    }
    // A library of months of use: every conversation has a draft the page keeps in memory.
    const inLibrary = await typingLatency(browser, pageServer.url, drafts.consecutive, 10000);
    console.log(
      `  the same (consecutive) among 10,000 other conversations`.padEnd(58) +
        ` p50 ${percentile(inLibrary, 50).toFixed(1)} ms, p95 ${percentile(inLibrary, 95).toFixed(1)} ms  (goal p95 < 16 ms)`,
    );
    for (const [kind, draft] of Object.entries(drafts)) {
      const typed = await typingByCommandChromium(browser, pageServer.url, draft);
      console.log(typingLine(`  the same by editing command (${kind})`, typed));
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
  }
  if (hostAvailable('typing')) {
    console.log(`desktop host, WebKitGTK (${machineLoad()})`);
    for (const [kind, separator] of Object.entries(separators)) {
      const typed = await typingByCommandHost(separator);
      console.log(typingLine(`typing by editing command, ${LINES} items (${kind})`, typed));
    }
  }
} finally {
  await browser.close();
  pageServer.stop();
  harness.stop();
}
