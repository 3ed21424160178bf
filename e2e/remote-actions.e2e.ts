import { expect, type Page, test } from '@playwright/test';

// What the desktop host does for a later `kesto --new` / `--search TEXT`: the page runs the same
// in a browser, so the routing and what the user then sees are checked here in Chromium too.
const composer = (page: Page) => page.locator('.composer .cm-content');
const searchField = (page: Page) => page.getByRole('textbox', { name: '搜索全部对话' });
const focusIsIn = (page: Page, selector: string) =>
  page.evaluate((s) => document.activeElement?.closest(s) != null, selector);

function remote(page: Page, action: string, text = '') {
  return page.evaluate(
    ([a, t]) =>
      window.dispatchEvent(new CustomEvent('kesto-remote-action', { detail: { action: a, text: t } })),
    [action, text],
  );
}

async function selection(page: Page) {
  return page.evaluate(() => {
    const input = document.activeElement as HTMLInputElement;
    return [input.value, input.selectionStart, input.selectionEnd];
  });
}

test.beforeEach(async ({ page }) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(composer(page)).toBeVisible();
});

test('wide: a search from outside brings back the hidden list pane with the text selected; new gives a focused composer', async ({
  page,
}, info) => {
  await page.getByRole('button', { name: '隐藏左栏' }).click();
  await expect(page.getByRole('button', { name: '展开左栏' })).toBeVisible();
  await composer(page).click();

  await remote(page, 'search', '新对话');
  await expect(searchField(page)).toBeFocused();
  expect(await selection(page)).toEqual(['新对话', 0, 3]);
  await expect(page.locator('.search-hit-title')).toHaveCount(1);
  await page.screenshot({ path: info.outputPath('search-from-outside.png') });

  await page.keyboard.press('Escape');
  await remote(page, 'new');
  await expect(page.locator('.conv-item')).toHaveCount(2);
  await expect.poll(() => focusIsIn(page, '.composer')).toBe(true);
  await page.keyboard.type('外部新建');
  await expect(composer(page)).toContainText('外部新建');
});

test('narrow: a search from outside opens the list drawer with the search box focused', async ({ page }) => {
  await page.setViewportSize({ width: 600, height: 800 });
  // The one-column layout takes over on the resize's own render; the action must meet it.
  await expect(page.locator('.drawer-left')).toHaveCount(1);
  await remote(page, 'search', '新');
  await expect(page.locator('.drawer-left.drawer-open')).toBeVisible();
  await expect(searchField(page)).toBeFocused();
  expect(await selection(page)).toEqual(['新', 0, 1]);
});

test('an action left before the page listened runs once the library has loaded', async ({ page }) => {
  await page.addInitScript(() => {
    window.kestoRemoteActions = { listening: false, pending: [{ action: 'new', text: '' }] };
  });
  await page.reload();
  await expect(page.locator('.conv-item')).toHaveCount(2);
  await expect.poll(() => focusIsIn(page, '.composer')).toBe(true);
});
