import { expect, type Page, test } from '@playwright/test';
import { measureLayout, USABLE } from './helpers/layoutGeometry.mjs';

const LONG_NAME = '一个名字相当长的固定内容版本';

// Widths and their transitions settle before anything is measured.
async function layoutAt(page: Page, width: number, height = 700) {
  await page.setViewportSize({ width, height });
  await page.waitForTimeout(260);
  return page.evaluate(measureLayout, USABLE);
}

/** Drags the n-th drag handle (0 the list's, 1 the side panel's) to x. */
async function drag(page: Page, index: number, toX: number) {
  const b = await page.locator('.drag-handle').nth(index).boundingBox();
  if (!b) throw new Error(`no drag handle ${index}`);
  await page.mouse.move(b.x + b.width / 2, 300);
  await page.mouse.down();
  await page.mouse.move(toX, 300, { steps: 8 });
  await page.mouse.up();
  await page.waitForTimeout(260);
}

/** A conversation whose action row is at its widest: every label shown, a long fixed content chosen. */
async function newConversation(page: Page) {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(page.locator('.composer .cm-content')).toBeVisible();
}

async function widestActionRow(page: Page) {
  await newConversation(page);
  const selector = page.locator('.fixed-selector select');
  await selector.selectOption({ label: '✎ 编辑' });
  const pool = page.getByRole('dialog', { name: '固定内容池' });
  const cards = pool.locator('.pool-card');
  await expect(cards.first()).toBeVisible();
  const before = await cards.count();
  await pool.getByRole('button', { name: '新增' }).click();
  await expect(cards).toHaveCount(before + 1);
  const fresh = cards.last();
  await fresh.getByRole('button', { name: '编辑' }).click();
  await fresh.getByLabel('版本名称').fill(LONG_NAME);
  await fresh.getByRole('button', { name: '保存' }).click();
  await pool.getByRole('button', { name: '关闭' }).click();
  await selector.selectOption({ label: LONG_NAME });
}

test('from 800 to 1400 px the action row stays on one line and every open pane keeps a usable width', async ({
  page,
}, info) => {
  await widestActionRow(page);
  const widths = [800, 840, 880, 920, 959, 960, 1000, 1024, 1100, 1200, 1300, 1400];
  for (const width of widths) {
    const report = await layoutAt(page, width);
    expect(report.problems, `at ${width} px: ${JSON.stringify(report)}`).toEqual([]);
    expect(report.controls).toEqual(['固定内容', '挂起', '全屏', 'AI优化', '发送']);
    // The list stays at every desktop width; the side panel is the one that gives way.
    expect(report.panes.list?.open, `list at ${width} px`).toBe(true);
    if (width >= 1000) expect(report.panes.side?.open, `side panel at ${width} px`).toBe(true);
    if (width === 800) await page.screenshot({ path: info.outputPath('800.png') });
  }
  expect((await layoutAt(page, 800)).panes.side?.open).toBe(false);

  // Wide stored widths squeeze the middle even on a wide window: the side panel gives way there
  // too, and comes back once the list is narrowed. No drag ever pushes a pane out.
  await layoutAt(page, 1400);
  await drag(page, 1, 1400 - 0.38 * 1400);
  const squeezed = await layoutAt(page, 1200);
  expect(squeezed.problems).toEqual([]);
  expect([squeezed.panes.list?.open, squeezed.panes.side?.open]).toEqual([true, false]);
  await drag(page, 0, 0);
  const narrowed = await layoutAt(page, 1200);
  expect(narrowed.problems).toEqual([]);
  expect(narrowed.panes.side?.open).toBe(true);
  await drag(page, 1, 0);
  await drag(page, 0, 1200);
  const dragged = await layoutAt(page, 1200);
  expect(dragged.problems).toEqual([]);
  expect([dragged.panes.list?.open, dragged.panes.side?.open]).toEqual([true, true]);
});

test('at 800 px the side panel comes from its tab floating over the middle pane, and goes again', async ({
  page,
}, info) => {
  await page.setViewportSize({ width: 800, height: 600 });
  await newConversation(page);
  const before = await page.evaluate(measureLayout, USABLE);
  const tab = page.getByRole('button', { name: '展开右栏' });
  await tab.click();
  const side = page.locator('.side-pane-right');
  await expect(side).toHaveClass(/side-pane-floating/);
  // The keyboard carries on inside it.
  await expect(side.getByRole('button', { name: '隐藏右栏' })).toBeFocused();
  await expect(side.getByRole('tab', { name: '挂起' })).toBeVisible();
  await page.waitForTimeout(260);
  const floating = await page.evaluate(measureLayout, USABLE);
  expect(floating.problems).toEqual([]);
  // Over the middle pane, not beside it: the composer keeps its width.
  expect(floating.panes.middle).toBe(before.panes.middle);
  await page.screenshot({ path: info.outputPath('800-side-floating.png') });

  // Escape puts it away and focus back on the tab; a click beside it does the same.
  await page.keyboard.press('Escape');
  await expect(side).not.toHaveClass(/side-pane-floating/);
  await expect(tab).toBeFocused();
  await tab.click();
  await expect(side).toHaveClass(/side-pane-floating/);
  await page.mouse.click(300, 200);
  await expect(side).not.toHaveClass(/side-pane-floating/);

  // A window wide enough puts the called-up panel back in its place; hidden there with its own
  // button, it still comes up floating from the tab of the small window.
  await tab.click();
  await page.setViewportSize({ width: 1200, height: 800 });
  await expect(side).not.toHaveClass(/side-pane-floating/);
  await expect(side).not.toHaveAttribute('inert');
  await side.getByRole('button', { name: '隐藏右栏' }).click();
  await expect(side).toHaveAttribute('inert');
  await page.setViewportSize({ width: 800, height: 600 });
  await tab.click();
  await expect(side).toHaveClass(/side-pane-floating/);
  await expect(side.getByRole('tab', { name: '挂起' })).toBeVisible();
  await expect(side.getByRole('button', { name: '隐藏右栏' })).toBeFocused();
});

test('in a window too small for the list beside the composer, the search key floats the list with its search box', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1200, height: 700 });
  await newConversation(page);
  await page.getByRole('button', { name: '隐藏右栏' }).click();
  await drag(page, 0, 1200);
  // 34 % of 780 px leaves the composer less than its room: the list gives way as well.
  const narrow = await layoutAt(page, 780);
  expect(narrow.problems).toEqual([]);
  expect([narrow.panes.list?.open, narrow.panes.side?.open]).toEqual([false, false]);

  await page.locator('.composer .cm-content').click();
  await page.keyboard.press('ControlOrMeta+f');
  await expect(page.locator('.side-pane-left')).toHaveClass(/side-pane-floating/);
  await expect(page.getByRole('textbox', { name: '搜索全部对话' })).toBeFocused();
  // Choosing a conversation puts the floating list away.
  await page.keyboard.press('Escape');
  await page.locator('.side-pane-left .conv-title', { hasText: '新对话' }).first().click();
  await expect(page.locator('.side-pane-left')).not.toHaveClass(/side-pane-floating/);
});
