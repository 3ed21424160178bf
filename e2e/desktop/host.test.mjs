// The real desktop host under Xvfb, driven by WebKitWebDriver. Started by e2e/desktop/run.sh,
// which provides the display, a private D-Bus session with an unlocked gnome-keyring, throwaway
// XDG folders and a recording "default browser".
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { probe } from './hostProcess.mjs';
import { Session, startDriver } from './webdriver.mjs';

const binary = process.env.KESTO_BIN;
const accountPort = Number(process.env.KESTO_TEST_ACCOUNT_PORT);
const openedLinks = process.env.KESTO_OPENED_LINKS;
const dataHome = process.env.XDG_DATA_HOME;

function listen(handler) {
  return new Promise((resolve) => {
    const server = createServer(handler);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

async function freePort() {
  const server = await listen(() => {});
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// A stand-in for the account service: the one origin besides the presets that the policy admits.
const accountRequests = [];
function accountService(req, res) {
  accountRequests.push(req.url);
  res.setHeader('access-control-allow-origin', '*');
  res.setHeader('content-type', 'text/html; charset=utf-8');
  res.end('<!doctype html><title>account frame</title><p>frame</p>');
}

function linksOpened() {
  return existsSync(openedLinks) ? readFileSync(openedLinks, 'utf8').split('\n').filter(Boolean) : [];
}

async function until(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await sleep(100);
  }
}

describe('desktop host', () => {
  let driver;
  let session;
  let account;
  let outside;
  const outsideRequests = [];

  before(async () => {
    assert.ok(binary && existsSync(binary), `KESTO_BIN must name the test build (${binary})`);
    account = createServer(accountService);
    await new Promise((resolve) => account.listen(accountPort, '127.0.0.1', resolve));
    outside = await listen((req, res) => {
      outsideRequests.push(req.url);
      res.setHeader('access-control-allow-origin', '*');
      res.end('outside');
    });
    driver = await startDriver(await freePort());
    session = await Session.create(driver, binary);
  });

  after(async () => {
    await session?.close();
    driver?.stop();
    account?.close();
    outside?.close();
  });

  test('opens the page on its own origin as runtime kind desktop in a 1200×800 view', async () => {
    assert.equal(await session.currentUrl(), 'kesto://app/index.html');
    const facts = await session.execute(`
      const before = window.kestoHost;
      try { window.kestoHost = null; } catch {}
      return {
        kind: typeof window.kestoHost === 'object' && typeof window.kestoHost.invoke === 'function' ? 'desktop' : 'web',
        kept: window.kestoHost === before,
        title: document.title,
        size: [window.innerWidth, window.innerHeight],
        handlerInPageWorld: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestoHost),
      };`);
    assert.deepEqual(facts, {
      kind: 'desktop',
      kept: true,
      title: '墨栈 v0.30.2',
      size: [1200, 800],
      handlerInPageWorld: false,
    });
  });

  test('the font tokens name only fonts installed here, and still end in their generic family', async () => {
    const installed = new Set(
      execFileSync('fc-list', [':', 'family'], { encoding: 'utf8', timeout: 10000 })
        .split('\n')
        .flatMap((line) => line.split(','))
        .map((family) => family.trim().toLowerCase())
        .filter(Boolean),
    );
    const tokens = await session.execute(`
      const style = getComputedStyle(document.documentElement);
      const sample = document.createElement('span');
      sample.style.fontFamily = 'var(--font-sans)';
      document.body.append(sample);
      const used = getComputedStyle(sample).fontFamily;
      sample.remove();
      return { sans: style.getPropertyValue('--font-sans').trim(), mono: style.getPropertyValue('--font-mono').trim(), used };`);
    for (const [token, generic] of [
      ['sans', 'sans-serif'],
      ['mono', 'monospace'],
    ]) {
      const names = tokens[token].split(',').map((n) => n.trim());
      assert.equal(names.at(-1), generic, `${token}: ${tokens[token]}`);
      for (const name of names.slice(0, -1)) {
        assert.ok(
          installed.has(name.replace(/^"|"$/g, '').toLowerCase()),
          `${token} names ${name}, not installed`,
        );
      }
    }
    assert.equal(tokens.used, tokens.sans, 'text in the sans token uses the fitted stack');
  });

  test('the X11 window carries the title and the identifier', () => {
    const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', timeout: 5000 });
    const line = tree.split('\n').find((l) => l.includes('"墨栈 v0.30.2"'));
    assert.ok(line, `no window titled 墨栈 v0.30.2 in:\n${tree}`);
    assert.match(line, /\("com\.kesto\.corpus" "com\.kesto\.corpus"\)\s+1200x800\+/);
  });

  test('invoke answers values and rejects with plain strings', async () => {
    // The keyring is shared by every desktop test file; another may have left a token in it.
    assert.deepEqual(await session.invoke('account_token_delete', {}), { ok: true, value: null });
    assert.deepEqual(await session.invoke('account_token_read', {}), { ok: true, value: null });
    assert.deepEqual(await session.invoke('account_token_write', { token: 'tok-1 墨' }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await session.invoke('account_token_read'), { ok: true, value: 'tok-1 墨' });
    assert.deepEqual(await session.invoke('account_token_delete', {}), { ok: true, value: null });
    assert.deepEqual(await session.invoke('account_token_read', {}), { ok: true, value: null });

    const refusals = [
      ['account_token_write', { token: '' }, 'invalid_account_session'],
      ['ai_key_write', { token: 'x'.repeat(8193) }, 'invalid_account_session'],
      ['open_shell', {}, 'unknown command: open_shell'],
      [
        'write_conversation_md',
        { id: 'c1', title: 't' },
        'write_conversation_md: argument "content" is missing or not text',
      ],
      ['delete_conversation_md', { id: 'a/b' }, 'id_required'],
    ];
    for (const [command, args, error] of refusals) {
      assert.deepEqual(await session.invoke(command, args), { ok: false, error, type: 'string' }, command);
    }
  });

  test('the clipboard command puts the whole text on the system clipboard, NUL characters too', async () => {
    for (const text of [`墨栈 clipboard ${Date.now()}`, 'before\u0000after', '\u0000 first', 'last \u0000']) {
      assert.deepEqual(await session.invoke('plugin:clipboard-manager|write_text', { text, label: 'x' }), {
        ok: true,
        value: null,
      });
      const read = execFileSync('xclip', ['-selection', 'clipboard', '-o'], {
        encoding: 'utf8',
        timeout: 5000,
      });
      assert.equal(read, text, JSON.stringify(text));
    }
  });

  test('mirror commands write into the data folder', async () => {
    const folder = join(dataHome, 'com.kesto.corpus', 'conversations');
    assert.deepEqual(await session.invoke('conversation_mirror_dir'), { ok: true, value: folder });
    await session.invoke('write_conversation_md', { id: 'c-1', title: 'Old', content: 'x' });
    await session.invoke('write_conversation_md', { id: 'c-1', title: ' a/b:c? ', content: '# a\n' });
    // Other conversations of the running page may have files here too; this one has exactly one.
    assert.deepEqual(
      readdirSync(folder).filter((name) => name.endsWith('__c-1.md')),
      ['a_b_c___c-1.md'],
    );
    assert.equal(readFileSync(join(folder, 'a_b_c___c-1.md'), 'utf8'), '# a\n');
  });

  test('fetch to an origin outside connect-src is refused before a request leaves', async () => {
    const outsideUrl = `http://127.0.0.1:${outside.address().port}/probe`;
    const accountUrl = `http://127.0.0.1:${accountPort}/account/me`;
    const result = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const violations = [];
       document.addEventListener('securitypolicyviolation', (e) => violations.push([e.effectiveDirective, e.blockedURI]));
       const attempt = (url) => fetch(url).then((r) => 'ok ' + r.status, (e) => 'refused ' + e.name);
       Promise.all([attempt(arguments[0]), attempt(arguments[1])])
         .then((outcomes) => setTimeout(() => done({ outcomes, violations }), 200));`,
      [outsideUrl, accountUrl],
    );
    assert.deepEqual(result.outcomes, ['refused TypeError', 'ok 200']);
    assert.deepEqual(result.violations, [['connect-src', outsideUrl]]);
    assert.deepEqual(outsideRequests, []);
    assert.ok(accountRequests.includes('/account/me'));
  });

  test('a frame of another origin has neither kestoHost nor the message handler', async () => {
    await session.execute(
      `const f = document.createElement('iframe');
       f.src = arguments[0];
       f.id = 'foreign';
       document.body.appendChild(f);`,
      [`http://127.0.0.1:${accountPort}/frame.html`],
    );
    await until(() => accountRequests.includes('/frame.html'), 'the frame to load');
    await session.waitFor(
      `(() => { try { document.getElementById('foreign').contentWindow.document; return false; } catch { return true; } })()`,
    );
    const frame = await session.findElement('#foreign');
    await session.switchToFrame(frame);
    try {
      await session.waitFor('document.title === "account frame"');
      const inFrame = await session.execute(
        `return [typeof window.kestoHost, !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestoHost)];`,
      );
      assert.deepEqual(inFrame, ['undefined', false]);
    } finally {
      await session.switchToFrame(null);
    }
    await session.execute(`document.getElementById('foreign').remove();`);
  });

  test('the main view stays on the app; web and mail links go to the default handler', async () => {
    const expectOpened = async (href, how) => {
      const before = linksOpened().length;
      await session.execute(
        how === 'click'
          ? `const a = document.createElement('a');
             a.href = arguments[0];
             document.body.prepend(a);
             a.click();
             a.remove();`
          : 'location.href = arguments[0];',
        [href],
      );
      await until(() => linksOpened().length > before, `${href} handed to the default handler`);
      assert.deepEqual(linksOpened().slice(before), [href]);
      await session.waitFor(
        `location.href === 'kesto://app/index.html' && document.readyState === 'complete'`,
      );
    };
    // A clicked link is handed over without the view fetching it.
    await expectOpened(`http://127.0.0.1:${accountPort}/clicked`, 'click');
    assert.ok(!accountRequests.includes('/clicked'));
    await expectOpened('mailto:someone@example.invalid', 'click');
    // A script navigation of the main view: one that cannot be fetched, and one that answers,
    // which is turned away at its response instead of replacing the app.
    await expectOpened('https://example.invalid/kesto-link', 'assign');
    await expectOpened(`http://127.0.0.1:${accountPort}/elsewhere`, 'assign');

    const before = linksOpened().length;
    for (const target of ['file:///etc/hostname', 'about:blank', 'kesto://elsewhere/index.html']) {
      await session.execute(`location.href = arguments[0];`, [target]);
      await sleep(500);
      await session.waitFor(
        `location.href === 'kesto://app/index.html' && document.readyState === 'complete'`,
      );
      assert.equal(await session.execute('return typeof window.kestoHost.invoke'), 'function', target);
    }
    assert.equal(linksOpened().length, before);
  });

  test('a file the page saves lands in the downloads folder without replacing an earlier one', async () => {
    const name = `kesto-corpus-${Date.now()}.json`;
    for (const body of ['first', 'second']) {
      await session.execute(
        `const a = document.createElement('a');
         a.href = URL.createObjectURL(new Blob([arguments[1]], { type: 'application/json' }));
         a.download = arguments[0];
         a.click();`,
        [name, body],
      );
      await until(
        () =>
          existsSync(join(process.env.HOME, name.replace('.json', body === 'first' ? '.json' : ' (1).json'))),
        `${body} download`,
      );
    }
    await sleep(300);
    assert.equal(readFileSync(join(process.env.HOME, name), 'utf8'), 'first');
    assert.equal(readFileSync(join(process.env.HOME, name.replace('.json', ' (1).json')), 'utf8'), 'second');
    assert.equal(await session.currentUrl(), 'kesto://app/index.html');
  });

  test('the window cannot be made smaller than 800×600', async () => {
    await session.setWindowRect({ width: 400, height: 300 });
    await sleep(300);
    const [w, h] = await session.execute('return [window.innerWidth, window.innerHeight];');
    assert.ok(w >= 800 && h >= 600, `inner size ${w}×${h}`);
    await session.setWindowRect({ width: 1200, height: 800 });
  });

  // WebDriver sessions always get ephemeral storage, so this runs the program itself twice,
  // on its real data folder, with a test build's page probe. The first run happens while the
  // WebDriver-driven window is still open: that window neither claims the program's place on the
  // session bus nor the data folder, so the program's own starts run beside it.
  test('IndexedDB data survives a restart, and the program runs beside a WebDriver-driven window', async () => {
    const marker = `kept-${Date.now()}`;
    const openDb = `const db = await new Promise((resolve, reject) => {
        const open = indexedDB.open('kesto-e2e-restart', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('kv');
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });`;
    const written = probe(`${openDb}
      await new Promise((resolve, reject) => {
        const tx = db.transaction('kv', 'readwrite');
        tx.objectStore('kv').put(${JSON.stringify(marker)}, 'marker');
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
      });
      db.close();
      return { probe: 'written', origin: location.origin };`);
    assert.deepEqual(written, { probe: 'written', origin: 'kesto://app' });
    assert.equal(await session.currentUrl(), 'kesto://app/index.html');

    const read = probe(`${openDb}
      const value = await new Promise((resolve, reject) => {
        const req = db.transaction('kv').objectStore('kv').get('marker');
        req.onsuccess = () => resolve(req.result ?? null);
        req.onerror = () => reject(req.error);
      });
      return { probe: value };`);
    assert.deepEqual(read, { probe: marker });
  });
});
