// Signing in to an empty account in the real desktop window: the one-time offer to copy the
// device's signed-out library, taken, lands that library in the account, and signing out finds
// the signed-out library exactly as it was. Started by run.sh (account service on
// $KESTO_TEST_ACCOUNT_PORT).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { startTestService } from '../../server/testing.mjs';
import { FORM_HELPERS, freePort, signInThroughDialog } from './pageHelpers.mjs';
import { Session, startDriver } from './webdriver.mjs';

const binary = process.env.KESTO_BIN;
const accountPort = Number(process.env.KESTO_TEST_ACCOUNT_PORT);

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10000 }).trim();
/** The program's window as X sees it: its id and centre. */
function programWindow() {
  const found = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', timeout: 5000 })
    .split('\n')
    .map((line) => /^\s*(0x[0-9a-f]+) "墨栈 v[^"]*".*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(line))
    .find(Boolean);
  assert.ok(found, 'the program window');
  const [, id, w, h, x, y] = found;
  return { id, center: [Number(x) + w / 2, Number(y) + h / 2].map((n) => String(Math.round(n))) };
}

const PAGE_HELPERS = `
${FORM_HELPERS}
  const dialogTitled = (title) => [...document.querySelectorAll('[role="dialog"]')]
    .find((d) => d.textContent.includes(title));
`;

const TABLES = ['conversations', 'messages', 'parkedItems', 'fixedVersions', 'favorites', 'settings'];

// Three conversations with a sent message each and one parked draft, as a long-used device has.
const conversation = (id, order) => ({
  id,
  title: `本机对话 ${order}`,
  color: '',
  tags: [],
  pinned: false,
  aboveLine: true,
  draft: '',
  order: order * 1000,
  selectedFixedVersionId: null,
  createdAt: order,
  updatedAt: order,
});
const SEED = {
  conversations: [conversation('dc1', 1), conversation('dc2', 2), conversation('dc3', 3)],
  messages: ['dc1', 'dc2', 'dc3'].map((c, i) => ({
    id: `dm${i + 1}`,
    conversationId: c,
    content: `本机提示 ${i + 1}`,
    starred: false,
    order: 1000,
    createdAt: 10 + i,
    updatedAt: 10 + i,
  })),
  parkedItems: [
    {
      id: 'dp1',
      conversationId: 'dc1',
      content: '挂起的想法',
      title: '',
      pinned: false,
      order: 1000,
      createdAt: 20,
      updatedAt: 20,
    },
  ],
};

describe('signing in for the first time on the desktop', () => {
  let driver;
  let session;
  let service;

  before(async () => {
    service = await startTestService({ port: accountPort });
    driver = await startDriver(await freePort());
    session = await Session.create(driver, binary);
    await session.execute('localStorage.clear(); location.reload();');
    await session.waitFor('document.querySelector(".empty-state-create, .conv-item")');
  });

  after(async () => {
    await session?.close();
    driver?.stop();
    await service?.close();
  });

  /** Every record of the named database's library tables, straight from IndexedDB. */
  const tables = async (dbName) => {
    const answer = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const open = indexedDB.open(arguments[0]);
       open.onerror = () => done({ error: String(open.error) });
       open.onsuccess = () => {
         const db = open.result;
         const tx = db.transaction(arguments[1], 'readonly');
         const out = {};
         for (const name of arguments[1]) tx.objectStore(name).getAll().onsuccess = (e) => { out[name] = e.target.result; };
         tx.oncomplete = () => { db.close(); done(out); };
       };`,
      [dbName, TABLES],
    );
    assert.equal(answer.error, undefined, answer.error);
    return answer;
  };

  test('the copy taken at sign-in is in the account, and the signed-out library is unchanged after signing out', async () => {
    // The signed-out library the page made; filled with the device's three conversations.
    const seeded = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const open = indexedDB.open('kesto-corpus');
       open.onsuccess = () => {
         const db = open.result;
         const seed = arguments[0];
         const tx = db.transaction(Object.keys(seed), 'readwrite');
         for (const [name, rows] of Object.entries(seed)) for (const row of rows) tx.objectStore(name).put(row);
         tx.oncomplete = () => { db.close(); done(true); };
         tx.onerror = () => done(String(tx.error));
       };
       open.onerror = () => done(String(open.error));`,
      [SEED],
    );
    assert.equal(seeded, true);
    await session.execute('location.reload();');
    await session.waitFor('document.querySelectorAll(".conv-item").length === 3');
    const signedOut = await tables('kesto-corpus');

    const phone = '13712345201';
    const code = await signInThroughDialog(session, service, phone);
    assert.match(code, /^\d{6}$/);

    await session.waitFor(`(() => { ${PAGE_HELPERS} return dialogTitled('带入本机语料库'); })()`);
    const shown = await session.execute(`${PAGE_HELPERS}
      return { offer: dialogTitled('带入本机语料库').textContent,
               account: document.querySelector('[aria-label="当前账号"]')?.textContent ?? '' };`);
    assert.match(shown.offer, /本机未登录时的语料库里有 3\s个对话，要复制一份带入这个账号吗？/);
    assert.match(shown.account, new RegExp(`${phone}.*退出当前登录.*本机未登录时的语料库仍完整保留`));

    // The dialog puts focus on its accepting button; a real Return key press in the window takes it.
    await session.waitFor(`document.activeElement?.textContent.trim() === '带入副本'`);
    const main = programWindow();
    // Without a window manager the keyboard follows the pointer; an earlier test's explicit
    // focus would keep it elsewhere, so the window is given the focus as well.
    xdotool('mousemove', ...main.center);
    xdotool('windowfocus', '--sync', main.id);
    xdotool('key', 'Return');
    await session.waitFor(`document.querySelectorAll(".conv-item").length === 3`);
    await session.waitFor(`document.body.textContent.includes('已带入 3 个对话')`);
    const user = await session.execute(`return localStorage.getItem('kesto.activeDbUser');`);
    assert.ok(user);
    const copied = await tables(`kesto-corpus-u-${user}`);
    for (const name of ['conversations', 'messages', 'parkedItems']) {
      assert.deepEqual(copied[name], signedOut[name], name);
    }

    await session.execute(`${PAGE_HELPERS} press('打开用户资料');`);
    await session.waitFor(`(() => { ${PAGE_HELPERS} return byName('button', '退出当前登录'); })()`);
    await session.execute(`${PAGE_HELPERS} press('退出当前登录');`);
    await session.waitFor(`(() => { ${PAGE_HELPERS} return byName('button', '登录'); })()`);
    await session.waitFor('document.querySelectorAll(".conv-item").length === 3');
    assert.equal(await session.execute(`return localStorage.getItem('kesto.activeDbUser');`), null);
    assert.deepEqual(await tables('kesto-corpus'), signedOut);
  });
});
