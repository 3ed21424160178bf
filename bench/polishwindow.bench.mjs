// AI polish window benchmarks in Chromium, on the built page against the fake AI service:
// opening the window (click on "AI优化" to the first paint of the progress view), and the result
// editor taking a 60,000-character result (the longest answer accepted) without a long frame.
import { startFakeAiService } from '../tools/fake-ai/service.mjs';
import { launchBrowser, median, percentile, startPageServer } from './lib/server.mjs';

const pagePort = Number(process.env.KESTO_BENCH_PAGE_PORT ?? 4398);
const OPENINGS = 25;
const RESULT_LENGTH = 60000;
const CHAT_PATH = '/chat/completions';

/** A conversation with a draft, and the settings of a verified key for the given service and model. */
async function preparePage(browser, url, baseUrl, model) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url);
  await page.getByRole('button', { name: '新建对话' }).click();
  await page.locator('.composer .cm-content').waitFor();
  await page.evaluate(
    ({ baseUrl, model }) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('kesto-corpus');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction(['settings', 'conversations'], 'readwrite');
          const settings = tx.objectStore('settings');
          const read = settings.get('app');
          read.onsuccess = () =>
            settings.put({
              ...read.result,
              aiBaseUrl: baseUrl,
              aiKeyBaseUrl: baseUrl,
              aiModel: model,
              aiApiKey: 'sk-bench',
              aiKeyVerified: true,
            });
          const conversations = tx.objectStore('conversations');
          const all = conversations.getAll();
          all.onsuccess = () => {
            for (const c of all.result) conversations.put({ ...c, draft: '1. 登录页老报错，帮我看看\n' });
          };
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    { baseUrl, model },
  );
  await page.reload();
  await page.locator('.composer .cm-content').waitFor();
  return page;
}

/** From the click to the frame that shows the progress view, measured in the page. */
async function openingTimes(browser, url, baseUrl) {
  const page = await preparePage(browser, url, baseUrl, 'fake-slow');
  const times = [];
  for (let i = 0; i < OPENINGS; i++) {
    const shown = page.evaluate(
      () =>
        new Promise((resolve) => {
          const button = document.querySelector('[data-ai-polish-button]');
          let t0 = 0;
          button.addEventListener(
            'click',
            () => {
              t0 = performance.now();
            },
            { capture: true, once: true },
          );
          const poll = () => {
            if (t0 && document.querySelector('[role="progressbar"][aria-label="AI 润色阶段进度"]')) {
              // The frame holding the progress view has been painted once the task after it runs.
              const channel = new MessageChannel();
              channel.port1.onmessage = () => resolve(performance.now() - t0);
              channel.port2.postMessage(null);
              return;
            }
            requestAnimationFrame(poll);
          };
          requestAnimationFrame(poll);
        }),
    );
    await page.getByRole('button', { name: 'AI优化' }).click();
    times.push(await shown);
    // Closing while the request runs cancels it; the next press starts afresh.
    await page.getByRole('dialog', { name: 'AI 润色' }).getByRole('button', { name: '关闭' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await page.waitForTimeout(50);
  }
  await page.close();
  return times;
}

/** A polished prompt as the service writes one: sections of numbered items and short paragraphs. */
function structuredResult(length) {
  const parts = ['**需求描述：**', ''];
  for (let section = 1; parts.join('\n').length < length; section++) {
    parts.push(`## ${section}. 登录模块第 ${section} 部分`, '');
    for (let item = 1; item <= 8; item++) {
      parts.push(
        `${item}. 检查 \`auth/session.ts\` 中第 ${item} 处的 **会话续期** 逻辑，保留现有接口并补充测试。`,
      );
    }
    parts.push('', '修改完成后运行相关测试，并给出验证证据；不要改动与本任务无关的文件。', '');
  }
  return parts.join('\n').slice(0, length).trimEnd();
}

/** The same length as one paragraph of consecutive lines, whose inline parse cannot be split up. */
function oneParagraph(length) {
  return `**需求描述：**\n\n${'把登录页的报错修好并补上测试。\n'.repeat(length / 10)}`
    .slice(0, length)
    .trimEnd();
}

/** The longest gap between animation frames from the answer's arrival until the editor has shown it for a second. */
async function longResultFrames(browser, url, baseUrl, markdown) {
  const page = await preparePage(browser, url, baseUrl, 'fake-ok');
  await page.route(`**${CHAT_PATH}`, (route) =>
    route.fulfill({
      status: 200,
      contentType: 'application/json',
      headers: { 'access-control-allow-origin': '*' },
      body: JSON.stringify({
        choices: [
          { message: { role: 'assistant', content: JSON.stringify({ type: 'document', markdown }) } },
        ],
      }),
    }),
  );
  await page.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    const tick = (now) => {
      window.__frames.push({ end: now, gap: now - last });
      last = now;
      if (!window.__stopFrames) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  // On a shared machine wall-clock frames also count the time the page waits for a core; the
  // trace's thread time of each main-thread task is the work itself.
  await browser.startTracing(page, {
    categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'],
  });
  await page.getByRole('button', { name: 'AI优化' }).click();
  await page.getByRole('textbox', { name: '润色结果' }).waitFor();
  await page.waitForTimeout(1000);
  const trace = JSON.parse((await browser.stopTracing()).toString());
  const result = await page.evaluate((path) => {
    window.__stopFrames = true;
    const editor = document.querySelector('[aria-label="润色结果"]');
    // The click and the window's opening come before the answer, and have their own measure.
    const answer = performance.getEntriesByType('resource').find((e) => e.name.includes(path));
    const arrival = answer?.responseEnd ?? 0;
    const frames = window.__frames.slice(1).filter((frame) => frame.end > arrival);
    return { frames: frames.map((frame) => frame.gap), editorReady: !!editor };
  }, CHAT_PATH);
  const length = await page.evaluate(() => {
    const content = document.querySelector('.polish-editor-box .cm-content');
    return content?.cmTile?.root?.view?.state.doc.length ?? -1;
  });
  await page.close();
  return { ...result, length, ...mainThreadWork(trace, CHAT_PATH) };
}

/**
 * Wall and thread (CPU) milliseconds of every task on the page's main thread once the response
 * to the request whose address holds `path` has come in, and the thread time of each frame: the
 * tasks from one frame's rendering task (the one running its animation frame callbacks; the page
 * asks for one every frame) up to the next one's.
 */
function mainThreadWork(trace, path) {
  const events = trace.traceEvents;
  const sent = events.find((e) => e.name === 'ResourceSendRequest' && e.args?.data?.url?.includes(path));
  const received = events.find(
    (e) => e.name === 'ResourceReceiveResponse' && e.args?.data?.requestId === sent?.args.data.requestId,
  );
  const from = received?.ts ?? 0;
  const main = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const onMain = events.filter((e) => e.ph === 'X' && e.pid === main?.pid && e.tid === main?.tid);
  const runs = onMain.filter((e) => e.name === 'RunTask' && e.ts + e.dur > from).sort((a, b) => a.ts - b.ts);
  const tasks = runs.map((e) => ({ wall: e.dur / 1000, cpu: (e.tdur ?? e.dur) / 1000 }));
  const callbacks = onMain.filter((e) => e.name === 'FireAnimationFrame');
  const frameCpu = [];
  let current = null;
  runs.forEach((run, i) => {
    if (callbacks.some((c) => c.ts >= run.ts && c.ts < run.ts + run.dur)) {
      if (current !== null) frameCpu.push(current);
      current = 0;
    }
    if (current !== null) current += tasks[i].cpu;
  });
  return { tasks, frameCpu };
}

const ai = await startFakeAiService({ slowMs: 60_000, log: () => undefined });
const pageServer = await startPageServer(pagePort);
const browser = await launchBrowser();
try {
  const times = await openingTimes(browser, pageServer.url, ai.baseUrl);
  console.log(
    `polish window opening, click to progress view painted, ${times.length} runs`.padEnd(64) +
      ` first ${times[0].toFixed(1)} ms, median ${median(times).toFixed(1)} ms, p95 ${percentile(times, 95).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms  (goal < 50 ms)`,
  );
  for (const [shape, markdown] of [
    ['structured', structuredResult(RESULT_LENGTH)],
    ['one paragraph', oneParagraph(RESULT_LENGTH)],
  ]) {
    const long = await longResultFrames(browser, pageServer.url, ai.baseUrl, markdown);
    const longestCpu = Math.max(...long.tasks.map((t) => t.cpu));
    const longestWall = Math.max(...long.tasks.map((t) => t.wall));
    const busiestFrame = Math.max(...long.frameCpu);
    console.log(
      `result editor taking a ${long.length}-character result (${shape})`.padEnd(64) +
        ` longest frame ${Math.max(...long.frames).toFixed(1)} ms over ${long.frames.length} frames, p95 ${percentile(long.frames, 95).toFixed(1)} ms;` +
        ` longest main-thread task ${longestWall.toFixed(1)} ms wall, ${longestCpu.toFixed(1)} ms thread time;` +
        ` busiest frame ${busiestFrame.toFixed(1)} ms thread time  (goal < 50 ms)`,
    );
  }
} finally {
  await browser.close();
  pageServer.stop();
  await ai.close();
}
