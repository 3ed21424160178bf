// The quick picker in the real window, with real keys: the picker key opens it over the composer,
// and a favourite marked as a template whose text reads the clipboard goes in at the caret with
// what the system clipboard held (read through the host, offered by another X11 client).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { probe, startWithProbe } from './hostProcess.mjs';

const wmClose = join(dirname(process.env.KESTO_BIN), 'kesto-wm-close');

const openDb = `await new Promise((resolve, reject) => {
    const open = indexedDB.open('kesto-corpus');
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  })`;

const until = `const until = async (find) => {
    for (;;) {
      const found = find();
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };`;

// Once the page has made its database: a marked favourite that wraps the clipboard's text.
const SEED = `
  ${until}
  await until(() => document.querySelector('.empty-state-create, .composer [contenteditable="true"]'));
  const db = ${openDb};
  await new Promise((resolve, reject) => {
    const tx = db.transaction('favorites', 'readwrite');
    tx.objectStore('favorites').put({
      id: 'fav-clipwrap', title: 'clipwrap', content: '<<{{clipboard|nothing}}>>', template: true,
      order: 99000, updatedAt: 1,
    });
    tx.oncomplete = resolve;
    tx.onerror = () => reject(tx.error);
  });
  db.close();
  return { probe: 'seeded' };`;

// The workbench with a conversation, the composer focused; the picker's opening, keys the page
// receives and the composer's text after a chosen entry are echoed on the console.
const READY = `
  ${until}
  addEventListener('keyup', (e) => console.log('[probe] keyup ' + e.key), true);
  await until(() => document.querySelector('.empty-state-create, .composer [contenteditable="true"]'));
  document.querySelector('.empty-state-create')?.click();
  const editor = await until(() => document.querySelector('.composer [contenteditable="true"]'));
  new MutationObserver(() => {
    if (document.querySelector('.picker') && !window.pickerSeen) {
      window.pickerSeen = true;
      console.log('[probe] picker open');
    }
    const text = editor.textContent;
    if (text.includes('<<')) console.log('[probe] composer ' + text.slice(text.indexOf('<<')));
  }).observe(document.body, { childList: true, subtree: true, characterData: true });
  editor.focus();
  return { probe: 'ready' };`;

const READ_DRAFTS = `
  const db = ${openDb};
  const all = await new Promise((resolve, reject) => {
    const req = db.transaction('conversations').objectStore('conversations').getAll();
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  db.close();
  return { probe: all.map((c) => c.draft) };`;

async function waitForLog(host, text) {
  const end = Date.now() + 60000;
  while (!host.log().includes(`[probe] ${text}`)) {
    if (Date.now() > end) throw new Error(`the page never logged "${text}":\n${host.log()}`);
    await sleep(20);
  }
}

/** Another X11 client owns the clipboard with `text`, as a copy in any other program leaves it. */
function offerClipboard(text) {
  const owner = spawn('xclip', ['-selection', 'clipboard', '-quiet'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  owner.stdin.end(text);
  return owner;
}

describe('the quick picker in the desktop window', () => {
  test('the picker key opens it; a clipboard template chosen with Enter goes in with the clipboard text', async () => {
    probe(SEED);
    const clip = `copied elsewhere ${Date.now() % 100000}`;
    const owner = offerClipboard(clip);
    try {
      const host = await startWithProbe(READY);
      execFileSync('xdotool', ['windowfocus', '--sync', host.window, 'key', 'ctrl+k'], { timeout: 60000 });
      await waitForLog(host, 'picker open');
      execFileSync('xdotool', ['type', '--delay', '40', 'clipwrap'], { timeout: 60000 });
      await waitForLog(host, 'keyup p');
      execFileSync('xdotool', ['key', 'Return'], { timeout: 60000 });
      await waitForLog(host, `composer <<${clip}>>`);
      // Inserted as typing is, so the draft is saved as usual; a close keeps it.
      await sleep(800);
      execFileSync(wmClose, [host.window]);
      assert.deepEqual(await host.exited, { code: 0, signal: null });
      const drafts = probe(READ_DRAFTS).probe;
      assert.ok(
        drafts.some((d) => d.includes(`<<${clip}>>`)),
        `no stored draft holds the clipboard text: ${JSON.stringify(drafts)}`,
      );
    } finally {
      owner.kill();
    }
  });
});
