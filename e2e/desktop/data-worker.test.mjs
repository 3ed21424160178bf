// Whole-library work in the real desktop window runs in the page's data worker: keys typed into
// the composer while a 50,000-record push runs all land in the draft, in order; and a finished
// export names the file and the folder the host saved it in. Started by e2e/desktop/run.sh; the
// test build's account base URL is http://127.0.0.1:$KESTO_TEST_ACCOUNT_PORT.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startTestService } from '../../server/testing.mjs';
import { FORM_HELPERS, freePort, signInThroughDialog } from './pageHelpers.mjs';
import { Session, startDriver } from './webdriver.mjs';

const binary = process.env.KESTO_BIN;
// Real X11 key presses (XTEST): WebKitWebDriver types into form fields only, not the editor.
const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10000 }).trim();
const accountPort = Number(process.env.KESTO_TEST_ACCOUNT_PORT);

const PAGE_HELPERS = `
${FORM_HELPERS}
  const openBackupSettings = () => {
    press('设置');
    [...document.querySelectorAll('.settings-nav-item')].find((b) => b.textContent.includes('数据备份')).click();
  };
`;

// 2,500 conversations of 19 messages each, written straight into the account's database.
const SEED = `
  const done = arguments[arguments.length - 1];
  const open = indexedDB.open('kesto-corpus-u-' + localStorage.getItem('kesto.activeDbUser'));
  open.onerror = () => done('open failed');
  open.onsuccess = () => {
    const db = open.result;
    const tx = db.transaction(['conversations', 'messages'], 'readwrite');
    for (let c = 0; c < 2500; c += 1) {
      const id = 'seed-' + String(c).padStart(5, '0');
      tx.objectStore('conversations').put({ id, title: '对话 ' + c, color: '', tags: [], pinned: false,
        aboveLine: false, draft: '', order: 100000 + c * 1000, selectedFixedVersionId: null, createdAt: 1, updatedAt: 1 });
      for (let m = 0; m < 19; m += 1) {
        tx.objectStore('messages').put({ id: id + '-m' + m, conversationId: id,
          content: '第 ' + m + ' 条：' + '一段用来撑起体积的提示词文本。'.repeat(8), starred: false,
          order: m * 1000, createdAt: 1, updatedAt: 1 });
      }
    }
    tx.oncomplete = () => { db.close(); done('ok'); };
    tx.onerror = () => done(String(tx.error));
  };
`;

describe('the data worker in the desktop window', () => {
  let driver;
  let session;
  let service;
  const phone = '13755550002';

  before(async () => {
    service = await startTestService({ port: accountPort });
    driver = await startDriver(await freePort());
    session = await Session.create(driver, binary);
    await session.execute('localStorage.clear(); location.reload();');
    await session.waitFor('document.querySelector(".empty-state-create, .conv-item")');
    await session.execute(
      `const create = document.querySelector('.empty-state-create'); if (create) create.click();`,
    );
    await session.waitFor(`(() => { ${PAGE_HELPERS} return byName('button', '登录'); })()`);
    await signInThroughDialog(session, service, phone);
    // The account starts empty while this device's library is not: its offer is turned down.
    await session.waitFor(
      `document.querySelector('[role="dialog"]')?.textContent.includes('带入本机语料库')`,
      30000,
    );
    await session.execute(`${PAGE_HELPERS} press('不用了');`);
    await session.waitFor('!document.querySelector(\'[role="dialog"]\')');
    // The account's own library starts empty.
    await session.waitFor('document.querySelector(".empty-state-create, .conv-item")', 30000);
    await session.execute(
      `const create = document.querySelector('.empty-state-create'); if (create) create.click();`,
    );
    await session.waitFor('document.querySelector(".cm-content")');
    assert.equal(await session.executeAsync(SEED), 'ok');
  });

  after(async () => {
    await session?.close();
    driver?.stop();
    await service?.close();
  });

  const pushes = () => service.requests().filter((r) => r.startsWith('POST /account/sync/push')).length;

  test('keys typed while a 50,000-record push runs all reach the draft, in order', async () => {
    // The page starts its data worker at the first job: note it, and whether it ever answers.
    await session.execute(`
      const Native = window.Worker;
      window.__seenWorkers = [];
      window.Worker = class extends Native {
        constructor(url, options) {
          super(url, options);
          const seen = { url: String(url), failed: false, answers: 0 };
          window.__seenWorkers.push(seen);
          this.addEventListener('error', () => { seen.failed = true; });
          this.addEventListener('message', () => { seen.answers += 1; });
        }
      };`);
    await session.execute(`${PAGE_HELPERS} openBackupSettings();`);
    await session.waitFor(`(() => { ${PAGE_HELPERS} return byName('button', '实时同步到云端'); })()`);
    await session.execute(`${PAGE_HELPERS} press('实时同步到云端');`);
    await session.waitFor(`document.body.textContent.includes('已同步')`, 30000);
    await session.execute(`${PAGE_HELPERS} press('关闭');`);
    await session.waitFor('!document.querySelector(\'[role="dialog"]\')');
    const before = pushes();

    // The push starts 2.5 s after switching sync on; keep typing until it has ended, and a little after.
    await session.execute(`document.querySelector('.cm-content').focus();`);
    const window = xdotool('search', '--onlyvisible', '--name', '墨栈').split('\n')[0];
    xdotool('windowfocus', '--sync', window);
    const keys = 'abcdefghijklmnopqrstuvwxyz0123456789';
    let typed = '';
    let afterPush = -1;
    const end = Date.now() + 90_000;
    while (afterPush < 20 && Date.now() < end) {
      const key = keys[typed.length % keys.length];
      xdotool('key', key);
      typed += key;
      if (afterPush >= 0) afterPush += 1;
      else if (pushes() > before) afterPush = 0;
      await sleep(25);
    }
    assert.ok(afterPush >= 20, `the push ended while typing went on (${typed.length} keys typed)`);
    await session.waitFor(
      `document.querySelector('.cm-content').textContent.includes(${JSON.stringify(typed)})`,
    );

    // The data worker was started from the page's own origin, under its policy, and answered.
    const workers = await session.execute('return window.__seenWorkers;');
    assert.equal(workers.length, 1, JSON.stringify(workers));
    assert.match(workers[0].url, /^kesto:\/\/app\/assets\/dataWorker-[\w-]+\.js$/);
    assert.deepEqual([workers[0].failed, workers[0].answers > 0], [false, true]);
    // A worker takes its policy from its own script's answer: the host sends the page's with it.
    const policy = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       fetch(arguments[0]).then((r) => done(r.headers.get('Content-Security-Policy')), (e) => done(String(e)));`,
      [workers[0].url],
    );
    assert.match(policy ?? '', /script-src 'self'/);
    assert.match(policy ?? '', /connect-src 'self'.* http:\/\/127\.0\.0\.1:\d+/);

    const token = (await session.invoke('account_token_read', {})).value;
    const cloud = await service.call('GET', '/account/sync/pull?since=0', { token });
    assert.ok(cloud.body.data.data.messages.length >= 2500 * 19, 'the push carried the whole library');
  });

  test('a finished export names the file and the folder the host saved it in', async () => {
    await session.execute(`${PAGE_HELPERS} openBackupSettings();`);
    await session.waitFor(`(() => { ${PAGE_HELPERS} return byName('button', '导出'); })()`);
    await session.execute(`${PAGE_HELPERS} press('导出');`);
    await session.waitFor(`(() => { ${PAGE_HELPERS} return byName('button', 'JSON'); })()`);
    await session.execute(`${PAGE_HELPERS} press('JSON');`);
    await session.waitFor(
      `/保存在 \\//.test(document.querySelector('.backup-status')?.textContent ?? '')`,
      60000,
    );
    const line = await session.execute(`return document.querySelector('.backup-status').textContent;`);
    const [, fileName, folder] =
      /^已导出 (kesto-corpus-\d{4}-\d{2}-\d{2}(?: \(\d+\))?\.json)，保存在 (\/.*)$/.exec(line) ?? [];
    assert.ok(fileName && folder, line);
    const path = `${folder}/${fileName}`;
    assert.ok(existsSync(path), path);
    const backup = JSON.parse(readFileSync(path, 'utf8'));
    assert.equal(backup.schema, 'kesto-corpus');
    assert.ok(backup.messages.length >= 2500 * 19);
  });
});
