// The import's file picker in the real window, outside WebDriver (whose sessions answer file
// pickers themselves): a real key press on 导入 must bring up the GTK file chooser, and the file
// picked there must be merged. Started by run.sh; xdotool gives the real key presses.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

const binary = process.env.KESTO_BIN;
const READY = `kesto-file-chooser-ready-${process.pid}`;

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10000 }).trim();
const windowNames = () =>
  execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', timeout: 5000 })
    .split('\n')
    .map((line) => /^\s*(0x[0-9a-f]+) "([^"]*)".*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(line))
    .filter(Boolean)
    .map(([, id, name, w, h, x, y]) => ({
      id,
      name,
      center: [Number(x) + w / 2, Number(y) + h / 2].map(Math.round),
    }));

// Without a window manager the keyboard follows the pointer: point at a window, then type.
const pointAt = (window) => xdotool('mousemove', ...window.center.map(String));

function clipboard() {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o'], {
      encoding: 'utf8',
      timeout: 2000,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch {
    return '';
  }
}

async function until(check, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await sleep(100);
  }
}

// Opens 数据备份, focuses 导入 and says so through the clipboard command; then answers the first
// toast the import shows.
const probeBody = `
  const wait = async (find) => {
    for (let i = 0; i < 600; i++) {
      const found = find();
      if (found) return found;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('not found');
  };
  const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  const start = await wait(() => document.querySelector('[aria-label="设置"]') || button('新建对话'));
  if (start.getAttribute('aria-label') !== '设置') start.click();
  (await wait(() => document.querySelector('[aria-label="设置"]'))).click();
  (await wait(() => [...document.querySelectorAll('.settings-nav-item')].find((b) => b.textContent.includes('数据备份')))).click();
  const importButton = await wait(() => button('导入'));
  // The settings dialog puts its first focus one frame after opening; on a quick machine all the
  // clicks above land inside that frame, so focus 导入 only after it and check it stayed there.
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  await wait(() => {
    importButton.focus();
    return document.activeElement === importButton;
  });
  await frame();
  await frame();
  importButton.focus();
  if (document.activeElement !== importButton) throw new Error('导入 did not keep the focus');
  await window.kestoHost.invoke('plugin:clipboard-manager|write_text', { text: ${JSON.stringify(READY)} });
  const toast = await wait(() => document.querySelector('.toast'));
  return { probe: toast.textContent };`;

test('导入 opens the GTK file chooser and the picked file is merged', async () => {
  assert.ok(binary && existsSync(binary), `KESTO_BIN must name the test build (${binary})`);
  const file = join(mkdtempSync(join(tmpdir(), 'kesto-picker-')), 'picked.json');
  writeFileSync(
    file,
    JSON.stringify({
      schema: 'kesto-corpus',
      version: 1,
      exportedAt: 0,
      conversations: [],
      messages: [],
      parkedItems: [],
      fixedVersions: [{ id: 'picked-f1', name: '选中的', content: 'x', order: 9000, updatedAt: 1 }],
      favorites: [],
    }),
  );

  const before = new Set(windowNames().map((w) => w.id));
  // A data folder of its own: this library and its mirror files stay out of the other tests' way.
  const program = spawn(binary, [`--eval-and-quit=${probeBody}`], {
    stdio: ['ignore', 'pipe', 'ignore'],
    env: { ...process.env, XDG_DATA_HOME: mkdtempSync(join(tmpdir(), 'kesto-picker-data-')) },
  });
  let out = '';
  program.stdout.on('data', (chunk) => {
    out += chunk;
  });
  const exited = new Promise((resolve) => program.on('exit', resolve));
  try {
    await until(() => clipboard() === READY, 'the page to focus 导入');
    const main = windowNames().find((w) => !before.has(w.id) && w.name.startsWith('墨栈 v'));
    assert.ok(main, 'the program window');
    // The keyboard follows the pointer without a window manager, but a window focused explicitly
    // by an earlier test's xdotool keeps X's input focus until it closes: give it to this window.
    pointAt(main);
    xdotool('windowfocus', '--sync', main.id);
    xdotool('key', 'Return');

    const chooser = await until(
      () =>
        windowNames().find(
          (w) => !before.has(w.id) && w.id !== main.id && w.name && !w.name.startsWith('墨栈'),
        ),
      'a file chooser window',
    ).catch((error) => {
      throw new Error(`${error.message}; windows: ${JSON.stringify(windowNames().filter((w) => w.name))}`);
    });
    assert.match(chooser.name, /Select File|Open|选择/);
    pointAt(chooser);
    xdotool('key', 'ctrl+l');
    await sleep(300);
    xdotool('type', '--delay', '10', file);
    await sleep(300);
    xdotool('key', 'Return');

    await until(() => out.includes('"probe"'), 'the import to finish', 60000);
    const result = JSON.parse(out.split('\n').find((line) => line.includes('"probe"')));
    assert.equal(result.probe, '导入成功，合并 1 条记录');
  } finally {
    program.kill();
    await exited;
  }
});
