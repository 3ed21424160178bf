// One program, one window: a later start of `kesto` hands its request to the window already open
// (real X11 focus and stacking under Xvfb, real keys through xdotool), and no second host ever
// opens the same data folder, not even one that cannot reach the session bus.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { probe, startWithProbe } from './hostProcess.mjs';

const binary = process.env.KESTO_BIN;
const wmClose = join(dirname(binary), 'kesto-wm-close');

// Waits for the workbench (making a first conversation if there is none) and focuses the
// composer. Echoes the keys the page receives, and, once an action from a later start has run,
// where the focus went and what the search box shows.
const WATCH = `
  addEventListener('keyup', (e) => console.log('[probe] keyup ' + e.key), true);
  const until = async (find) => {
    for (;;) {
      const found = find();
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  addEventListener('kesto-remote-action', async ({ detail }) => {
    if (detail.action === 'new') {
      // The page has started making the conversation; focus comes back to the composer only
      // through it.
      document.activeElement?.blur();
      await until(() => document.activeElement?.closest('.composer'));
      console.log('[probe] new conversation focused');
      return;
    }
    if (detail.action === 'picker') {
      const input = await until(() => document.querySelector('.picker input[role="combobox"]'));
      await until(() => document.activeElement === input);
      console.log('[probe] picker open with ' + document.querySelectorAll('.picker [role="option"]').length + ' entries');
      await until(() => input.value.endsWith('q'));
      console.log('[probe] picker query ' + JSON.stringify(input.value));
      await until(() => !document.querySelector('.picker'));
      console.log('[probe] picker closed');
      return;
    }
    if (detail.action !== 'search') return;
    const field = await until(() => document.activeElement?.matches('input[aria-label="搜索全部对话"]') && document.activeElement);
    const hit = await until(() => document.querySelector('.search-hit-title'));
    console.log('[probe] searched ' + JSON.stringify([field.value, field.selectionStart, field.selectionEnd, hit.textContent]));
  });
  await until(() => document.querySelector('.empty-state-create, .composer [contenteditable="true"]'));
  document.querySelector('.empty-state-create')?.click();
  const editor = await until(() => document.querySelector('.composer [contenteditable="true"]'));
  editor.focus();
  return { probe: 'ready' };`;

// Every conversation's title, draft and creation time, oldest first.
const READ_CONVERSATIONS = `
  const db = await new Promise((resolve, reject) => {
    const open = indexedDB.open('kesto-corpus');
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  const all = await new Promise((resolve, reject) => {
    const req = db.transaction('conversations').objectStore('conversations').getAll();
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  db.close();
  all.sort((a, b) => a.createdAt - b.createdAt);
  return { probe: all.map((c) => ({ title: c.title, draft: c.draft })) };`;

function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8', timeout: 60000 }).trim();
}

// Top-level windows, topmost first.
function stacking() {
  return execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' })
    .split('\n')
    .map((line) => /^\s+(0x[0-9a-f]+)/.exec(line)?.[1])
    .filter(Boolean)
    .map((hex) => String(Number.parseInt(hex, 16)));
}

function visibleWindows(pid) {
  try {
    return xdotool('search', '--onlyvisible', '--pid', String(pid), '--name', '墨栈')
      .split('\n')
      .filter(Boolean);
  } catch {
    return [];
  }
}

// Runs a later start of the program to its end; answers its exit status and output.
function laterStart(args, env = process.env) {
  const run = spawnSync(binary, args, { encoding: 'utf8', timeout: 30000, env });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

async function logged(host, pattern, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const found = pattern.exec(host.log());
    if (found) return found;
    if (Date.now() > end) throw new Error(`timed out: ${what}; log:\n${host.log()}`);
    await sleep(50);
  }
}

let serial = 0;
// Words no earlier run typed, ending in a "q" that occurs nowhere else in them.
function freshWords(label) {
  serial += 1;
  return `${label} ${Date.now() % 100000} ${serial} word q`;
}

// Types `words` as real keys into whatever has X's input focus, and waits for the page to echo
// the last one.
async function typeIntoFocus(host, words) {
  const seen = host.log().split('[probe] keyup q').length;
  xdotool('type', '--delay', '40', words);
  const end = Date.now() + 60000;
  while (host.log().split('[probe] keyup q').length === seen) {
    if (Date.now() > end) throw new Error(`the page never received "${words}"`);
    await sleep(20);
  }
}

async function close(host) {
  execFileSync(wmClose, [host.window]);
  assert.deepEqual(await host.exited, { code: 0, signal: null });
}

describe('a later start', () => {
  let host;
  let other;

  before(async () => {
    assert.ok(binary, 'KESTO_BIN must name the test build');
    host = await startWithProbe(WATCH);
  });

  after(async () => {
    other?.kill();
    if (host && visibleWindows(host.pid).length > 0) await close(host);
  });

  test('brings the running window to the front and focuses it: one process, one window', async () => {
    // Another program's window over ours, with the keyboard.
    other = spawn('xmessage', ['-name', 'kesto-cover', '-geometry', '600x400+0+0', 'in front'], {
      stdio: 'ignore',
    });
    let cover = '';
    for (let i = 0; i < 200 && !cover; i++) {
      await sleep(50);
      try {
        cover = xdotool('search', '--onlyvisible', '--classname', 'kesto-cover').split('\n')[0];
      } catch {
        // not mapped yet
      }
    }
    assert.ok(cover, 'the other window');
    xdotool('windowfocus', '--sync', cover);
    assert.ok(stacking().indexOf(cover) < stacking().indexOf(host.window), 'the other window starts on top');
    assert.equal(xdotool('getwindowfocus'), cover);

    const second = laterStart([]);
    assert.equal(second.status, 0, second.stderr);

    const order = stacking();
    assert.ok(order.indexOf(host.window) < order.indexOf(cover), 'our window is on top again');
    assert.equal(xdotool('getwindowfocus'), host.window);
    assert.deepEqual(visibleWindows(host.pid), [host.window]);
    // Keys now land in the composer that had the focus, without anyone focusing the window.
    await typeIntoFocus(host, freshWords('raised'));
  });

  test('kesto --search TEXT shows the search box in the running window with TEXT selected and its hits', async () => {
    const search = laterStart(['--search', '新对话']);
    assert.equal(search.status, 0, search.stderr);
    const [, reported] = await logged(host, /\[probe\] searched (.*)/, 'the search box with its hit');
    assert.deepEqual(JSON.parse(reported), ['新对话', 0, 3, '新对话']);
  });

  test('kesto --picker opens the quick picker in the running window, its search field taking the typed keys', async () => {
    const opened = laterStart(['--picker']);
    assert.equal(opened.status, 0, opened.stderr);
    const [, entries] = await logged(host, /\[probe\] picker open with (\d+) entries/, 'the open picker');
    assert.ok(Number(entries) > 0, 'the picker lists something before anything is typed');
    assert.deepEqual(visibleWindows(host.pid), [host.window]);
    // Real keys: what the user types next goes to the picker's field, and Escape puts it away.
    const words = freshWords('picker');
    await typeIntoFocus(host, words);
    const [, query] = await logged(host, /\[probe\] picker query (.*)/, 'the typed query');
    assert.equal(JSON.parse(query), words);
    xdotool('key', 'Escape');
    await logged(host, /\[probe\] picker closed/, 'the picker put away');
  });

  test('kesto --new opens a new conversation in the running window whose composer takes the typed keys', async () => {
    const words = freshWords('remote new');
    const created = laterStart(['--new']);
    assert.equal(created.status, 0, created.stderr);
    await logged(
      host,
      /\[probe\] new conversation focused/,
      'the new conversation with its composer focused',
    );
    await typeIntoFocus(host, words);
    assert.deepEqual(visibleWindows(host.pid), [host.window]);
    await close(host);
    const conversations = probe(READ_CONVERSATIONS).probe;
    const newest = conversations.at(-1);
    assert.equal(newest.title, '新对话');
    assert.ok(newest.draft.includes(words), JSON.stringify(conversations));
  });
});

describe('the data folder', () => {
  test('is never open in two hosts at once: a start that cannot reach the session bus is refused and writes nothing', async () => {
    const host = await startWithProbe(WATCH);
    try {
      const marker = `second-${Date.now()}`;
      const refused = laterStart(
        [
          `--eval-and-quit=localStorage.setItem('kesto.e2e.second', ${JSON.stringify(marker)});
           return { probe: 'opened' };`,
        ],
        // No session bus to find the first start on: only the lock stands between them.
        { ...process.env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' },
      );
      assert.equal(refused.status, 1, refused.stdout + refused.stderr);
      assert.match(
        refused.stderr,
        new RegExp(`already in use by another 墨栈 \\(process ${host.pid}\\); not opening a second window`),
      );
      assert.equal(refused.stdout.includes('"opened"'), false);
      assert.deepEqual(visibleWindows(host.pid), [host.window]);
      // Probes are test-build hooks of the first start only; a later one says so and ends.
      const probeLater = laterStart(['--eval-and-quit=return { probe: 1 }']);
      assert.equal(probeLater.status, 1);
      assert.match(probeLater.stderr, /already running/);
      await close(host);
      const after = probe(`return { probe: localStorage.getItem('kesto.e2e.second') };`);
      assert.deepEqual(after, { probe: null });
    } finally {
      if (visibleWindows(host.pid).length > 0) process.kill(host.pid, 'SIGKILL');
    }
  });
});

describe('kesto --new with no window open', () => {
  let saved;
  let folder;
  before(() => {
    saved = process.env.XDG_DATA_HOME;
    folder = mkdtempSync(join(tmpdir(), 'kesto-first-new-'));
    process.env.XDG_DATA_HOME = folder;
  });
  after(() => {
    if (saved === undefined) delete process.env.XDG_DATA_HOME;
    else process.env.XDG_DATA_HOME = saved;
    rmSync(folder, { recursive: true, force: true });
  });

  test('starts the program on an empty library and opens a new conversation ready to type in', async () => {
    const host = await startWithProbe(
      `addEventListener('keyup', (e) => console.log('[probe] keyup ' + e.key), true);
       for (;;) {
         if (document.activeElement?.closest('.composer')) break;
         await new Promise((resolve) => setTimeout(resolve, 50));
       }
       return { probe: 'composer focused' };`,
      60000,
      { args: ['--new'] },
    );
    const words = freshWords('first new');
    xdotool('windowfocus', '--sync', host.window);
    await typeIntoFocus(host, words);
    await close(host);
    const conversations = probe(READ_CONVERSATIONS).probe;
    assert.equal(conversations.length, 1);
    assert.equal(conversations[0].title, '新对话');
    assert.ok(conversations[0].draft.includes(words), JSON.stringify(conversations));
  });
});
