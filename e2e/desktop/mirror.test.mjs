// The conversation mirror in the real desktop window: changes made through the interface reach
// the Markdown files in the data folder, debounced per conversation. Started by run.sh.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, watch, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { Session, startDriver } from './webdriver.mjs';

const binary = process.env.KESTO_BIN;
// A data folder of its own, so the files of other tests' conversations never mix in.
const dataHome = mkdtempSync(join(tmpdir(), 'kesto-mirror-data-'));
const folder = join(dataHome, 'com.kesto.corpus', 'conversations');
const ID = 'mirror-c1';
const at = (text) => Date.parse(text);

const conversation = {
  id: ID,
  title: '镜像 测试',
  color: '',
  tags: ['x', 'y'],
  pinned: false,
  aboveLine: true,
  draft: '',
  order: 500,
  selectedFixedVersionId: 'builtin-fixed-regular',
  createdAt: at('2025-01-02T03:04:05.678Z'),
  updatedAt: at('2025-01-02T04:00:00.000Z'),
};
const message = (id, order, content, time) => ({
  id,
  conversationId: ID,
  content,
  starred: false,
  order,
  createdAt: at(time),
  updatedAt: at(time),
});
const messages = [
  message('mirror-m2', 2000, '第二条\n**粗体**', '2025-01-02T05:00:00.002Z'),
  message('mirror-m1', 1000, '第一条消息', '2025-01-02T05:00:00.001Z'),
];
const parked = {
  id: 'mirror-p1',
  conversationId: ID,
  content: '挂起的想法',
  title: '',
  pinned: false,
  order: 1000,
  createdAt: 1,
  updatedAt: 1,
};

const expectedText = (title) =>
  [
    `# ${title}`,
    '',
    '<!-- id: mirror-c1 · 创建: 2025-01-02T03:04:05.678Z · 更新: 2025-01-02T04:00:00.000Z · 标签: x, y · 固定内容: 常规 -->',
    '',
    '## 已发送消息（2）',
    '',
    '### 1 · 2025-01-02T05:00:00.001Z',
    '',
    '第一条消息',
    '',
    '### 2 · 2025-01-02T05:00:00.002Z',
    '',
    '第二条\n**粗体**',
    '',
    '## 挂起（1）',
    '',
    '---',
    '',
    '挂起的想法',
    '',
  ].join('\n');

const mirrorFiles = () => readdirSync(folder).filter((name) => name.endsWith(`__${ID}.md`));

/** Every change inotify reports for this conversation's files, with the time it was seen. */
function watchFiles() {
  const events = [];
  const watcher = watch(folder, (type, name) => {
    if (name?.endsWith(`__${ID}.md`)) events.push({ t: Date.now(), type, name });
  });
  return { events, stop: () => watcher.close() };
}

async function until(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await sleep(50);
  }
}

// Runs an async function body in the page; `wait(selectorOrFn)` waits for an element or a truthy value.
function inPage(session, body, args = []) {
  return session
    .executeAsync(
      `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     const wait = async (what, ms = 10000) => {
       const end = Date.now() + ms;
       for (;;) {
         const found = typeof what === 'string' ? document.querySelector(what) : what();
         if (found) return found;
         if (Date.now() > end) throw new Error('not found: ' + what);
         await new Promise((r) => setTimeout(r, 20));
       }
     };
     const menuItem = (label) => () =>
       [...document.querySelectorAll('[role="menuitem"]')].find((e) => e.textContent.trim() === label);
     (async () => { ${body} })().then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e) }));`,
      args,
    )
    .then((answer) => {
      if (!answer.ok) throw new Error(answer.error);
      return answer.value;
    });
}

describe('conversation mirror', () => {
  let driver;
  let session;

  before(async () => {
    assert.ok(binary && existsSync(binary), `KESTO_BIN must name the test build (${binary})`);
    const port = await new Promise((resolve) => {
      const server = createServer().listen(0, '127.0.0.1', () => {
        const { port } = server.address();
        server.close(() => resolve(port));
      });
    });
    driver = await startDriver(port, { ...process.env, XDG_DATA_HOME: dataHome });
    session = await Session.create(driver, binary);
    assert.deepEqual(await session.invoke('conversation_mirror_dir', {}), { ok: true, value: folder });
    // A fresh library shows the empty state; its one button makes the workbench appear.
    await inPage(
      session,
      `const start = await wait(() => document.querySelector('[aria-label="设置"]') ||
         [...document.querySelectorAll('button')].find((b) => b.textContent.includes('新建对话')));
       if (start.getAttribute('aria-label') !== '设置') start.click();
       await wait('[aria-label="设置"]');`,
    );
  });

  after(async () => {
    await session?.close();
    driver?.stop();
  });

  test('an imported conversation gets no file; changes through the interface write it in the mirror format', async () => {
    const file = join(mkdtempSync(join(tmpdir(), 'kesto-mirror-')), 'backup.json');
    writeFileSync(
      file,
      JSON.stringify({
        schema: 'kesto-corpus',
        version: 1,
        exportedAt: Date.now(),
        conversations: [conversation],
        messages,
        parkedItems: [parked],
        fixedVersions: [],
        favorites: [],
        settings: null,
      }),
    );
    await inPage(
      session,
      `document.querySelector('[aria-label="设置"]').click();
       (await wait(() => [...document.querySelectorAll('.settings-nav-item')].find((b) => b.textContent.includes('数据备份')))).click();
       await wait('input[type=file]');`,
    );
    // Under WebDriver the file chooser is the driver's: the file is handed to the input itself.
    await session.sendKeys(await session.findElement('input[type=file]'), file);
    await inPage(
      session,
      `await wait(() => [...document.querySelectorAll('.toast')].find((t) => t.textContent.includes('导入成功，合并 4 条记录')));
       document.querySelector('.k-modal [aria-label="关闭"]').click();
       (await wait('[data-conversation-id="${ID}"] .conv-title')).click();
       await wait(() => document.querySelectorAll('[aria-label="收藏"]').length === 2);`,
    );
    await sleep(800);
    assert.deepEqual(mirrorFiles(), [], 'an import writes no mirror file');

    // Three star toggles, each stored before the next: one write, not before 400 ms after the
    // third. The three must land within 400 ms of each other; on a machine too busy for that the
    // round proves nothing and is tried again.
    let round;
    for (let attempt = 0; attempt < 3 && !round?.quick; attempt++) {
      const watcher = watchFiles();
      const times = await inPage(
        session,
        `const star = () => document.querySelector('[aria-label="收藏"], [aria-label="取消收藏"]');
         const clicks = [];
         for (let i = 0; i < 3; i++) {
           const label = star().getAttribute('aria-label');
           star().click();
           clicks.push(Date.now());
           await wait(() => star().getAttribute('aria-label') !== label);
         }
         return { clicks, stored: Date.now() };`,
      );
      await until(() => mirrorFiles().length === 1, 'the mirror file');
      await sleep(1500);
      watcher.stop();
      round = { ...times, events: watcher.events, quick: times.stored - times.clicks[0] < 400 };
    }
    assert.ok(round.quick, `three toggles never stored within 400 ms: ${JSON.stringify(round)}`);
    const third = round.clicks[2];
    assert.ok(
      round.events[0].t >= third + 400,
      `first file event ${round.events[0].t - third} ms after the third change`,
    );
    const span = round.events.at(-1).t - round.events[0].t;
    assert.ok(span < 200, `one write, not several: ${JSON.stringify(round)}`);
    assert.deepEqual(mirrorFiles(), [`镜像 测试__${ID}.md`]);
    assert.equal(readFileSync(join(folder, `镜像 测试__${ID}.md`), 'utf8'), expectedText('镜像 测试'));
  });

  test('renaming leaves one file, under the new title', async () => {
    // Typed by script: this WebDriver cannot type into the GTK 4 view.
    await inPage(
      session,
      `document.querySelector('[data-conversation-id="${ID}"] .conv-title').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
       const field = await wait('input.conv-rename');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'Plan: A/B');
       field.dispatchEvent(new Event('input', { bubbles: true }));
       field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`,
    );
    await until(() => mirrorFiles().includes(`Plan_ A_B__${ID}.md`), 'the renamed file');
    await sleep(600);
    assert.deepEqual(mirrorFiles(), [`Plan_ A_B__${ID}.md`]);
    const text = readFileSync(join(folder, `Plan_ A_B__${ID}.md`), 'utf8');
    assert.ok(text.startsWith('# Plan: A/B\n\n<!-- id: mirror-c1 · '), text);
  });

  test('deleting within 400 ms of a change removes the file and none comes back', async () => {
    assert.equal(mirrorFiles().length, 1);
    const elapsed = await inPage(
      session,
      `const start = Date.now();
       document.querySelector('[aria-label="收藏"], [aria-label="取消收藏"]').click();
       document.querySelector('[data-conversation-id="${ID}"] .conv-more').click();
       (await wait(menuItem('删除'))).click();
       (await wait(() => [...document.querySelectorAll('[role="alertdialog"] button')].find((b) => b.textContent.trim() === '永久删除'))).click();
       return Date.now() - start;`,
    );
    assert.ok(elapsed < 400, `the deletion came ${elapsed} ms after the change`);
    await until(() => mirrorFiles().length === 0, 'the file to go');
    // Long past the write the change had asked for: it was cancelled, not merely late.
    await sleep(1500);
    assert.deepEqual(mirrorFiles(), []);
  });
});
