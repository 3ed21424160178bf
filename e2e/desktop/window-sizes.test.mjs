// The workbench in the real window at its smallest size and two common ones: the panes keep
// usable widths and the composer's action row stays on one line. Started by run.sh; saves a
// screenshot of each size to $KESTO_DESKTOP_SCREENSHOTS (default build/desktop-screenshots).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { measureLayout, USABLE } from '../helpers/layoutGeometry.mjs';
import { freePort } from './pageHelpers.mjs';
import { Session, startDriver } from './webdriver.mjs';

const binary = process.env.KESTO_BIN;
const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
const shots = process.env.KESTO_DESKTOP_SCREENSHOTS ?? join(root, 'build/desktop-screenshots');
const LONG_NAME = '一个名字相当长的固定内容版本';

// Page helpers run inside the web view: React fields need the native value setter and an event.
const PAGE_HELPERS = `
  const button = (name, within = document) => [...within.querySelectorAll('button')]
    .find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === name);
  const setValue = (el, value, event) => {
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, value);
    el.dispatchEvent(new Event(event, { bubbles: true }));
  };
`;

describe('the window at its smallest', () => {
  let driver;
  let session;

  before(async () => {
    assert.ok(binary && existsSync(binary), `KESTO_BIN must name the test build (${binary})`);
    mkdirSync(shots, { recursive: true });
    driver = await startDriver(await freePort());
    session = await Session.create(driver, binary);
    await session.waitFor('document.querySelector(".empty-state-create, .conv-item")');
    await session.execute(`document.querySelector('.empty-state-create')?.click();`);
    await session.waitFor('document.querySelector(".composer-actions .fixed-selector select")');

    // The action row at its widest: every label shown and a fixed content with a long name chosen.
    await session.execute(`${PAGE_HELPERS}
      const select = document.querySelector('.fixed-selector select');
      setValue(select, [...select.options].find((o) => o.textContent === '✎ 编辑').value, 'change');`);
    await session.waitFor('document.querySelector(\'[role="dialog"] .pool-card\')');
    const cards = await session.execute('return document.querySelectorAll(".pool-card").length;');
    await session.execute(
      `${PAGE_HELPERS} button('新增', document.querySelector('[role="dialog"]')).click();`,
    );
    await session.waitFor(`document.querySelectorAll(".pool-card").length === ${cards + 1}`);
    await session.execute(
      `${PAGE_HELPERS} button('编辑', [...document.querySelectorAll('.pool-card')].at(-1)).click();`,
    );
    await session.waitFor('document.querySelector(\'[aria-label="版本名称"]\')');
    await session.execute(`${PAGE_HELPERS}
      setValue(document.querySelector('[aria-label="版本名称"]'), ${JSON.stringify(LONG_NAME)}, 'input');`);
    await session.execute(
      `${PAGE_HELPERS} button('保存', [...document.querySelectorAll('.pool-card')].at(-1)).click();`,
    );
    await session.waitFor(
      `[...document.querySelectorAll('.pool-name')].some((n) => n.textContent === ${JSON.stringify(LONG_NAME)})`,
    );
    await session.execute(
      `${PAGE_HELPERS} button('关闭', document.querySelector('[role="dialog"]')).click();`,
    );
    await session.waitFor('!document.querySelector(\'[role="dialog"]\')');
    await session.execute(`${PAGE_HELPERS}
      const select = document.querySelector('.fixed-selector select');
      setValue(select, [...select.options].find((o) => o.textContent === ${JSON.stringify(LONG_NAME)}).value, 'change');`);
    await session.waitFor(
      `document.querySelector('.fixed-selector select option:checked').textContent === ${JSON.stringify(LONG_NAME)}`,
    );
  });

  after(async () => {
    await session?.close();
    driver?.stop();
  });

  async function sizeTo(width, height) {
    await session.setWindowRect({ width, height });
    await session.waitFor(`window.innerWidth === ${width} && window.innerHeight === ${height}`);
    // The side panes' width animation settles first.
    await sleep(400);
  }

  const measure = () => session.execute(`return (${measureLayout.toString()})(${JSON.stringify(USABLE)});`);

  // Taken from the X server, as the window is on screen: the driver's own screenshot waits for
  // ever while a button in the page has focus (its tooltip, perhaps).
  function saveScreenshot(name) {
    const path = join(shots, `${name}.png`);
    const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '墨栈'], {
      encoding: 'utf8',
    })
      .trim()
      .split('\n')[0];
    execFileSync('import', ['-window', window, path], { timeout: 20000 });
    return path;
  }

  for (const [width, height, sideOpen] of [
    [800, 600, false],
    [1024, 700, true],
    [1200, 800, true],
  ]) {
    test(`at ${width}×${height} the action row is one line and every open pane is usable`, async () => {
      await sizeTo(width, height);
      const report = await measure();
      saveScreenshot(`window-${width}x${height}`);
      assert.deepEqual(report.problems, [], JSON.stringify(report));
      assert.deepEqual(report.controls, ['固定内容', '挂起', '全屏', 'AI优化', '发送']);
      // The list stays; the side panel is the pane that gives way in the smallest window.
      assert.deepEqual([report.panes.list.open, report.panes.side.open], [true, sideOpen]);
      assert.equal(report.tabs.right, !sideOpen);
    });
  }

  test('at 800×600 the side panel comes from its tab floating over the composer, and Escape puts it away', async () => {
    await sizeTo(800, 600);
    const before = await measure();
    await session.execute(`${PAGE_HELPERS} button('展开右栏').click();`);
    await session.waitFor('document.querySelector(".side-pane-right.side-pane-floating")');
    await sleep(400);
    const floating = await measure();
    saveScreenshot('window-800x600-side-floating');
    assert.deepEqual(floating.problems, [], JSON.stringify(floating));
    assert.equal(floating.panes.side.open, true);
    assert.equal(floating.panes.middle, before.panes.middle, 'the composer keeps its width');
    assert.equal(
      await session.execute('return document.activeElement?.closest(".side-pane-right") !== null;'),
      true,
    );

    await session.execute(
      `document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`,
    );
    await session.waitFor('!document.querySelector(".side-pane-floating")');
    assert.equal(
      await session.execute('return document.activeElement?.getAttribute("aria-label");'),
      '展开右栏',
    );
  });
});
