import { expect, type Page, test } from '@playwright/test';

const composer = (page: Page) => page.locator('.composer .cm-content');
const openDrawer = (page: Page, side: 'left' | 'right') => page.locator(`.drawer-${side}.drawer-open`);
const focusIsIn = (page: Page, selector: string) =>
  page.evaluate((s) => document.activeElement?.closest(s) != null, selector);

test.beforeEach(async ({ page }) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(composer(page)).toBeVisible();
});

test('narrow: Escape in a layer opened from a drawer closes that layer only', async ({ page }, info) => {
  await composer(page).click();
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.type('抽屉里的灵感');
  await page.getByRole('button', { name: '挂起', exact: true }).click();
  await expect(page.locator('.side-card', { hasText: '抽屉里的灵感' })).toBeVisible();
  await page.setViewportSize({ width: 600, height: 800 });

  await page.getByRole('button', { name: '挂起草稿' }).click();
  const right = openDrawer(page, 'right');
  const cardTitle = right.getByRole('button', { name: '抽屉里的灵感' });
  await cardTitle.click({ position: { x: 12, y: 8 } });
  const editor = page.getByRole('dialog', { name: '编辑挂起' });
  await expect(editor.getByLabel('标题（可留空）')).toBeFocused();
  await page.screenshot({ path: info.outputPath('editor-over-drawer.png') });
  await page.keyboard.press('Escape');
  await expect(editor).toHaveCount(0);
  await expect(right).toBeVisible();
  await expect(cardTitle).toBeFocused();

  await right.locator('.side-card').hover();
  await right.getByRole('button', { name: '删除', exact: true }).click();
  const confirmPark = page.getByRole('alertdialog', { name: '删除挂起项' });
  await expect(confirmPark.getByRole('button', { name: '取消' })).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(confirmPark).toHaveCount(0);
  await expect(right).toBeVisible();
  expect(await focusIsIn(page, '.drawer-right')).toBe(true);

  await page.keyboard.press('Escape');
  await expect(right).toHaveCount(0);

  // The left drawer: the row menu, then the delete confirmation it opens.
  await page.getByRole('button', { name: '对话列表' }).click();
  const left = openDrawer(page, 'left');
  await left.getByRole('button', { name: '更多操作' }).first().click();
  await expect(page.getByRole('menu')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('menu')).toHaveCount(0);
  await expect(left).toBeVisible();
  await left.getByRole('button', { name: '更多操作' }).first().click();
  await page.getByRole('menuitem', { name: '删除' }).click();
  const confirmConversation = page.getByRole('alertdialog', { name: '删除对话' });
  await expect(confirmConversation).toBeVisible();
  await page.screenshot({ path: info.outputPath('confirm-over-drawer.png') });
  await page.keyboard.press('Escape');
  await expect(confirmConversation).toHaveCount(0);
  await expect(left).toBeVisible();
  expect(await focusIsIn(page, '.drawer-left')).toBe(true);
  await page.keyboard.press('Escape');
  await expect(left).toHaveCount(0);
});

/** Presses Tab through the whole page once, from its start, and names where focus landed. */
async function tabStops(page: Page): Promise<{ inLeft: boolean; inRight: boolean; label: string }[]> {
  // Focusing the body moves the sequential focus starting point to the top of the page; a plain
  // blur would leave it where focus was (hiding a pane puts focus on its expand tab).
  await page.evaluate(() => {
    document.body.tabIndex = -1;
    document.body.focus();
    document.body.removeAttribute('tabindex');
  });
  const stops: { inLeft: boolean; inRight: boolean; label: string }[] = [];
  for (let i = 0; i < 120; i++) {
    await page.keyboard.press('Tab');
    const stop = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      return {
        inLeft: el.closest('.side-pane-left') !== null,
        inRight: el.closest('.side-pane-right') !== null,
        label: el.getAttribute('aria-label') ?? el.textContent?.trim().slice(0, 20) ?? '',
      };
    });
    // Back at the start: the whole page has been walked.
    if (!stop || (stops.length > 0 && JSON.stringify(stop) === JSON.stringify(stops[0]))) break;
    stops.push(stop);
  }
  return stops;
}

test('wide: Tab never lands inside a hidden side pane, and reaches it again once shown', async ({
  page,
}, info) => {
  await page.getByRole('button', { name: '隐藏左栏' }).click();
  await page.getByRole('button', { name: '隐藏右栏' }).click();
  await expect(page.getByRole('button', { name: '展开右栏' })).toBeVisible();
  await page.screenshot({ path: info.outputPath('both-panes-hidden.png') });

  const hidden = await tabStops(page);
  expect(hidden.filter((s) => s.inLeft || s.inRight)).toEqual([]);
  // The walk went past the composer to the expand tabs, so it covered the panes' places.
  expect(hidden.map((s) => s.label)).toEqual(expect.arrayContaining(['展开左栏', '展开右栏']));

  await page.getByRole('button', { name: '展开左栏' }).click();
  await page.getByRole('button', { name: '展开右栏' }).click();
  // Both panes drawn and their controls focusable again before the walk starts, so a busy
  // machine's late render cannot end the walk early.
  await expect(
    page.locator('.side-pane-left:not([inert])').getByRole('button', { name: '新建', exact: true }),
  ).toBeVisible();
  await expect(page.locator('.side-pane-right:not([inert])').getByRole('tab').first()).toBeVisible();
  const shown = await tabStops(page);
  expect(shown.some((s) => s.inLeft)).toBe(true);
  expect(shown.some((s) => s.inRight)).toBe(true);
});
