// Typing into the real composer while the whole library's first push runs, against typing with
// nothing running: the same steps a user takes (sign in, switch cloud sync on, keep typing), on a
// library of months of use, in Chromium (Playwright) or the desktop window (WebDriver for the
// steps, real X11 key presses through xdotool for the keys).
//
// A key's time is from the moment it is sent to the moment the page's keydown handler runs (the
// page's clock and this process's are the same wall clock); a key sent while the page's thread is
// held waits for the hold. The push's time is when the page handed the job to its data worker to
// when the worker answered.
import { FORM_HELPERS, signInThroughDialog } from '../../e2e/desktop/pageHelpers.mjs';
import { writeRecordsScript } from './host.mjs';
import { percentile } from './server.mjs';

const KEYS = 'abcdefghijklmnopqrstuvwxyz';
const GAP_MS = 30;
const IDLE_KEYS = 80;
// The first keys into a freshly loaded page also pay for its first edits: not counted.
const WARM_UP_KEYS = 20;

/** In the page: the generated library written straight into the signed-in account's database. */
const seedAccountLibrary = (shape) => `
  const { conversations, messages, parkedItems } = generateLibrary(${JSON.stringify(shape)});
  const records = { conversations, messages, parkedItems };
  ${writeRecordsScript("'kesto-corpus-u-' + localStorage.getItem('kesto.activeDbUser')")}
  return messages.length;
`;

/**
 * In the page: notes each keydown's time, and when the data worker is handed a push and when it
 * answers it (the worker starts at the first job, so this is in place before it).
 */
const WATCH = `
  window.__keys = [];
  document.addEventListener('keydown', (e) => {
    if (e.key.length === 1) window.__keys.push([e.key, performance.timeOrigin + performance.now()]);
  }, true);
  window.__push = { calls: new Map(), spans: [] };
  const Native = window.Worker;
  window.Worker = class extends Native {
    constructor(url, options) {
      super(url, options);
      this.addEventListener('message', (e) => {
        const start = window.__push.calls.get(e.data?.id);
        if (start === undefined) return;
        window.__push.calls.delete(e.data.id);
        window.__push.spans.push([start, performance.timeOrigin + performance.now()]);
      });
    }
    postMessage(message, transfer) {
      if (message?.type === 'APPLY' && message.path?.[0] === 'push')
        window.__push.calls.set(message.id, performance.timeOrigin + performance.now());
      return super.postMessage(message, transfer);
    }
  };
`;

const nowMs = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * driver: { run(body) → the async body's value in the page, waitFor(expression, ms), key(k) }.
 * service: a started test service the page's build reaches. Answers the key times (ms) with
 * nothing running and during the push, and the push's own span.
 */
export async function composerTypingRun(driver, service, { shape, generator, phone }) {
  const { run, waitFor } = driver;
  await waitFor('document.querySelector(".empty-state-create, .conv-item")', 60_000);
  await run(`const create = document.querySelector('.empty-state-create'); if (create) create.click();`);
  await waitFor(`(() => { ${FORM_HELPERS} return byName('button', '登录'); })()`);
  await signInThroughDialog({ execute: run, waitFor }, service, phone);
  // The device's library holds the conversation made to reach the sign-in: its offer is turned down.
  await waitFor(`document.querySelector('[role="dialog"]')?.textContent.includes('带入本机语料库')`, 60_000);
  await run(`${FORM_HELPERS} press('不用了');`);
  await waitFor('!document.querySelector(\'[role="dialog"]\')');
  await waitFor('localStorage.getItem("kesto.activeDbUser")');
  const seeded = await run(`${generator}\n${seedAccountLibrary(shape)}`);
  await run('location.reload();');
  await waitFor('document.querySelectorAll(".conv-item").length > 0', 120_000);
  await run(`document.querySelector('.conv-item').click();`);
  await waitFor('document.querySelector(".cm-content")', 60_000);
  await run(WATCH);
  await run(`document.querySelector('.cm-content').focus();`);
  await driver.focusWindow?.();

  const sent = [];
  let typed = '';
  const type = async () => {
    const key = KEYS[sent.length % KEYS.length];
    sent.push(nowMs());
    await driver.key(key);
    typed += key;
    await sleep(GAP_MS);
  };
  for (let i = 0; i < WARM_UP_KEYS + IDLE_KEYS; i++) await type();
  const idleTyped = typed;
  const idleCount = sent.length;

  // Cloud sync on: a pull of the empty account, then the whole library's push 2.5 s later.
  await run(`${FORM_HELPERS} press('设置');`);
  await waitFor(`document.querySelector('.settings-nav-item')`);
  await run(
    `[...document.querySelectorAll('.settings-nav-item')].find((b) => b.textContent.includes('数据备份')).click();`,
  );
  await waitFor(`(() => { ${FORM_HELPERS} return byName('button', '实时同步到云端'); })()`);
  await run(`${FORM_HELPERS} press('实时同步到云端');`);
  await waitFor(`document.body.textContent.includes('已同步')`, 120_000);
  await run(`${FORM_HELPERS} press('关闭');`);
  await waitFor('!document.querySelector(\'[role="dialog"]\')');
  await run(`document.querySelector('.cm-content').focus();`);
  await driver.focusWindow?.();
  typed = '';
  const end = Date.now() + 180_000;
  let after = -1;
  while (after < 10 && Date.now() < end) {
    await type();
    if (after >= 0) after += 1;
    else if (await run('return window.__push.spans.length > 0;')) after = 0;
  }
  if (after < 10) throw new Error('the push did not end while typing went on');
  const busyTyped = typed;
  await waitFor(
    `document.querySelector('.cm-content').textContent.includes(${JSON.stringify(idleTyped)}) &&
     document.querySelector('.cm-content').textContent.includes(${JSON.stringify(busyTyped)})`,
    30_000,
  );
  const { keys, span } = await run('return { keys: window.__keys, span: window.__push.spans[0] };');
  if (keys.length !== sent.length) throw new Error(`sent ${sent.length} keys, the page saw ${keys.length}`);
  const times = keys.map(([, at], i) => at - sent[i]);
  const idle = times.slice(WARM_UP_KEYS, idleCount);
  const busy = times.filter((_, i) => i >= idleCount && sent[i] >= span[0] && sent[i] <= span[1]);
  return {
    seeded,
    idle: { p95: percentile(idle, 95), count: idle.length },
    busy: { p95: percentile(busy, 95), count: busy.length, slowest: Math.max(...busy) },
    pushMs: span[1] - span[0],
  };
}

/** The line the benchmark prints for one engine. */
export function composerTypingLine(engine, { idle, busy, pushMs }, goal) {
  const ratio = busy.p95 / idle.p95;
  return `${engine}: typing into the composer, p95 ${idle.p95.toFixed(1)} ms with nothing running (${idle.count} keys), ${busy.p95.toFixed(1)} ms while the push runs (${busy.count} keys over its ${(pushMs / 1000).toFixed(1)} s, slowest ${busy.slowest.toFixed(0)} ms): ${ratio.toFixed(2)}× (goal ≤ ${goal}×, ${ratio <= goal ? 'ok' : 'OVER GOAL'})`;
}
