// Closing the real window never loses what was typed. The program runs directly on the test
// environment's data folder (WebDriver sessions get ephemeral storage); keys and mouse are real
// X11 input (XTEST, through xdotool) into the window under Xvfb; after each close the program
// starts again and reads what the page stored.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { probe, startWithProbe, waitGone } from './hostProcess.mjs';

const wmClose = join(dirname(process.env.KESTO_BIN), 'kesto-wm-close');

// Waits for the workbench (making a first conversation if there is none), focuses the composer
// and reports the drag grip's centre and the composer's height. Keys and pointer releases the
// page receives are echoed on the console.
const READY = `
  addEventListener('keyup', (e) => console.log('[probe] keyup ' + e.key), true);
  addEventListener('pointerup', () => console.log('[probe] pointerup'), true);
  const until = async (find) => {
    for (;;) {
      const found = find();
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  await until(() => document.querySelector('.empty-state-create, .composer [contenteditable="true"]'));
  document.querySelector('.empty-state-create')?.click();
  const editor = await until(() => document.querySelector('.composer [contenteditable="true"]'));
  editor.focus();
  const grip = document.querySelector('.composer-resize').getBoundingClientRect();
  const height = document.querySelector('.composer-box').getBoundingClientRect().height;
  return { probe: 'ready', grip: [Math.round(grip.x + grip.width / 2), Math.round(grip.y + grip.height / 2)], height };`;

const openDb = (name) => `await new Promise((resolve, reject) => {
    const open = indexedDB.open(${JSON.stringify(name)});
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  })`;

// Every conversation's stored draft and the stored composer height.
const READ_STORED = `
  const db = ${openDb('kesto-corpus')};
  const read = (store, how) => new Promise((resolve, reject) => {
    const req = how(db.transaction(store).objectStore(store));
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  const conversations = await read('conversations', (s) => s.getAll());
  const settings = await read('settings', (s) => s.get('app'));
  db.close();
  return { probe: { drafts: conversations.map((c) => c.draft), inputHeight: settings?.inputHeight } };`;

let serial = 0;
// Words no earlier run typed; the last character occurs nowhere else in them.
function freshWords(label) {
  serial += 1;
  return `${label} ${Date.now() % 100000} ${serial} keeps every word q`;
}

// Runs xdotool with `args`, then waits until the page has echoed `echo`. On this shared machine
// the page may lag well behind the keys xdotool sends; the tests close right after the page has
// the last input, which is what the user sees on screen.
async function input(host, args, echo) {
  execFileSync('xdotool', args, { timeout: 60000 });
  const end = Date.now() + 60000;
  while (!host.log().includes(`[probe] ${echo}`)) {
    if (Date.now() > end) throw new Error(`the page never received ${echo}`);
    await sleep(10);
  }
}

// Focuses the window and types `words` (ending in "q") as real keys.
function type(host, words) {
  return input(host, ['windowfocus', '--sync', host.window, 'type', '--delay', '40', words], 'keyup q');
}

function assertKept(words) {
  const { drafts } = probe(READ_STORED).probe;
  assert.ok(
    drafts.some((draft) => draft.includes(words)),
    `no stored draft holds "${words}": ${JSON.stringify(drafts)}`,
  );
}

describe('closing the window keeps what was typed', () => {
  const closers = [
    ['the window manager asks the window to close', (host) => [wmClose, host.window]],
    ['a terminate signal', (host) => ['kill', '-TERM', String(host.pid)]],
  ];
  for (const [how, closer] of closers) {
    test(`${how} right after the last key`, async () => {
      const host = await startWithProbe(READY);
      const words = freshWords('close');
      await type(host, words);
      const [command, ...args] = closer(host);
      execFileSync(command, args);
      assert.deepEqual(await host.exited, { code: 0, signal: null });
      assertKept(words);
    });
  }

  test('a composer height dragged just before the close request is kept with the draft', async () => {
    const host = await startWithProbe(READY);
    const [x, y] = host.result.grip;
    const words = freshWords('drag');
    const move = (dy) => ['mousemove', '--window', host.window, String(x), String(y + dy)];
    await type(host, words);
    await input(
      host,
      [...move(0), 'mousedown', '1', ...move(-30), ...move(-60), 'mouseup', '1'],
      'pointerup',
    );
    execFileSync(wmClose, [host.window]);
    assert.deepEqual(await host.exited, { code: 0, signal: null });
    const { drafts, inputHeight } = probe(READ_STORED).probe;
    assert.ok(
      drafts.some((draft) => draft.includes(words)),
      JSON.stringify(drafts),
    );
    assert.equal(inputHeight, Math.round(host.result.height) + 60);
  });
});

describe('a killed program', () => {
  test('loses nothing typed half a second before a kill -9', async () => {
    const host = await startWithProbe(READY);
    const words = freshWords('killed');
    const helpers = host.helpers();
    await type(host, words);
    await sleep(500);
    process.kill(host.pid, 'SIGKILL');
    await host.exited;
    await waitGone(helpers);
    assertKept(words);
  });

  test('an IndexedDB write the page saw complete survives a kill -9 at once', async () => {
    const marker = `durable-${Date.now()}`;
    const host = await startWithProbe(`
      const db = await new Promise((resolve, reject) => {
        const open = indexedDB.open('kesto-e2e-durable', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('kv');
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      await new Promise((resolve, reject) => {
        const tx = db.transaction('kv', 'readwrite');
        tx.objectStore('kv').put(${JSON.stringify(marker)}, 'marker');
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
      });
      return { probe: 'written' };`);
    const helpers = host.helpers();
    process.kill(host.pid, 'SIGKILL');
    await host.exited;
    await waitGone(helpers);
    const read = probe(`
      const db = ${openDb('kesto-e2e-durable')};
      const value = await new Promise((resolve, reject) => {
        const req = db.transaction('kv').objectStore('kv').get('marker');
        req.onsuccess = () => resolve(req.result ?? null);
        req.onerror = () => reject(req.error);
      });
      return { probe: value };`);
    assert.deepEqual(read, { probe: marker });
  });
});

describe('a long library', () => {
  // 1,500 conversations below the focus line, straight into the database.
  const SEED_LONG = `
    const db = ${openDb('kesto-corpus')};
    await new Promise((resolve, reject) => {
      const tx = db.transaction('conversations', 'readwrite');
      for (let i = 0; i < 1500; i++) {
        tx.objectStore('conversations').put({
          id: 'long-' + i, title: '长列表 ' + i, color: '', tags: [], pinned: false, aboveLine: false,
          draft: '', order: 1e7 + i * 1000, selectedFixedVersionId: null, createdAt: i, updatedAt: i,
        });
      }
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
    return { probe: 'seeded' };`;
  const READ_LONG = READ_STORED.replace(
    'return { probe: {',
    `return { probe: { head: JSON.parse(localStorage.getItem('kesto.listHead.kesto-corpus') ?? '[]').length,
      conversations: conversations.length,`,
  );

  // A data folder of its own: the other tests expect the small library they made. Made only when
  // these tests run, so a run that filters them out leaves no folder behind.
  let saved = { data: undefined, cache: undefined };
  let folder = null;
  before(() => {
    saved = { data: process.env.XDG_DATA_HOME, cache: process.env.XDG_CACHE_HOME };
    folder = mkdtempSync(join(tmpdir(), 'kesto-long-'));
    process.env.XDG_DATA_HOME = join(folder, 'data');
    process.env.XDG_CACHE_HOME = join(folder, 'cache');
    probe(READY);
    probe(SEED_LONG);
    // A start on the long list writes down its head when the window closes.
    probe(READY);
    assert.deepEqual(probe(READ_LONG).probe.head, 60);
  });
  after(() => {
    for (const [name, value] of [
      ['XDG_DATA_HOME', saved.data],
      ['XDG_CACHE_HOME', saved.cache],
    ]) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('keys typed while the rest of the list is read after the first screen are kept', async () => {
    const host = await startWithProbe(READY);
    const words = freshWords('long');
    await type(host, words);
    execFileSync(wmClose, [host.window]);
    assert.deepEqual(await host.exited, { code: 0, signal: null });
    const stored = probe(READ_LONG).probe;
    assert.equal(stored.conversations, 1501);
    assert.ok(
      stored.drafts.some((draft) => draft.includes(words)),
      `no stored draft holds "${words}"`,
    );
  });

  test('the search key over a hidden list pane and a query typed at once after it find a row far down', async () => {
    // The pane is hidden first. Once the last key (8) is in, the page reports what the search box
    // holds and its first hit.
    const host = await startWithProbe(
      `${READY.replace(
        'return {',
        `document.querySelector('button[aria-label="隐藏左栏"]').click();
      await until(() => document.querySelector('.expand-tab-left'));
      addEventListener('keyup', async (e) => {
        if (e.key !== '8') return;
        const hit = await until(() => document.querySelector('.search-hit-title'));
        console.log('[probe] search ' + JSON.stringify([document.activeElement?.value, hit.textContent]));
      }, true);
      return {`,
      )}`,
    );
    await input(
      host,
      ['windowfocus', '--sync', host.window, 'key', 'ctrl+f', 'type', '--delay', '0', '1498'],
      'keyup 8',
    );
    const end = Date.now() + 30000;
    const reported = () => /\[probe\] search (.*)/.exec(host.log())?.[1];
    while (!reported()) {
      if (Date.now() > end) throw new Error('the search never showed a hit');
      await sleep(50);
    }
    assert.deepEqual(JSON.parse(reported()), ['1498', '长列表 1498']);
    execFileSync(wmClose, [host.window]);
    assert.deepEqual(await host.exited, { code: 0, signal: null });
  });
});
