import { expect, type Page, test } from '@playwright/test';
import { readTables } from './helpers/idb';

const DB = 'kesto-corpus';
const composer = (page: Page) => page.locator('.composer .cm-content');
const toast = (page: Page, text: string) => page.locator('.toast', { hasText: text });
const panel = (page: Page) => page.locator('.side-panel');
const card = (page: Page, text: string) => panel(page).locator('.side-card', { hasText: text });
const cardTitles = (page: Page) => panel(page).locator('.side-card-title');
const clipboard = (page: Page) => page.evaluate(() => navigator.clipboard.readText());

async function cardButton(page: Page, text: string, label: string) {
  await card(page, text).hover();
  await card(page, text).getByRole('button', { name: label, exact: true }).click();
}

async function park(page: Page, text: string) {
  await composer(page).click();
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.type(text);
  await page.getByRole('button', { name: '挂起', exact: true }).click();
  await expect(toast(page, '挂起成功').last()).toBeVisible();
  await expect(card(page, text)).toBeVisible();
}

test.beforeEach(async ({ context, page }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(composer(page)).toBeVisible();
});

test('parked drafts: park, pin, edit, send from the card', async ({ page }, info) => {
  await expect(panel(page).getByText('把不确定的灵感挂起在这里，稍后再决定。')).toBeVisible();
  await park(page, '第一个想法');
  await park(page, '第二个想法');
  await expect(cardTitles(page)).toHaveText(['第一个想法', '第二个想法']);
  await expect(panel(page).locator('.side-count')).toHaveText('2');

  // Pinning the second brings it to the top with its mark; the button now offers to unpin.
  await cardButton(page, '第二个想法', '置顶');
  await expect(cardTitles(page)).toHaveText(['第二个想法', '第一个想法']);
  await expect(card(page, '第二个想法').getByRole('img', { name: '已置顶' })).toBeVisible();
  await card(page, '第二个想法').hover();
  await expect(card(page, '第二个想法').getByRole('button', { name: '取消置顶' })).toBeVisible();

  // Edit: a title and more text; the card then shows the title.
  await card(page, '第一个想法')
    .getByRole('button', { name: '第一个想法' })
    .click({ position: { x: 12, y: 8 } });
  const dialog = page.getByRole('dialog', { name: '编辑挂起' });
  await expect(dialog.getByLabel('标题（可留空）')).toBeFocused();
  await expect(dialog.getByLabel('标题（可留空）')).toHaveValue('');
  await dialog.getByLabel('标题（可留空）').fill('  重要的想法  ');
  const body = dialog.getByLabel('正文', { exact: true });
  await expect(body).toHaveCSS('font-size', '13px');
  expect(await body.evaluate((el) => getComputedStyle(el).fontFamily)).toMatch(/monospace/);
  await body.click();
  await page.keyboard.press('ControlOrMeta+End');
  await page.keyboard.type('，加一句');
  await page.screenshot({ path: info.outputPath('parked-editor.png') });
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(dialog).toHaveCount(0);
  await expect(card(page, '重要的想法')).toBeVisible();
  const { parkedItems } = await readTables(page, DB, ['parkedItems']);
  const edited = (parkedItems as { title: string; content: string }[]).find((p) => p.title === '重要的想法');
  expect(edited?.content).toBe('第一个想法，加一句');
  await page.screenshot({ path: info.outputPath('side-panel-parked.png') });

  // Send from the card: the text (with the conversation's fixed content) is copied and recorded.
  await cardButton(page, '重要的想法', '转为发送');
  await expect(toast(page, '已转为发送并复制')).toBeVisible();
  expect(await clipboard(page)).toContain(`${edited?.content}\n\n`);
  await expect(card(page, '重要的想法')).toHaveCount(0);
  await expect(panel(page).locator('.side-count')).toHaveText('1');
  const after = await readTables(page, DB, ['messages', 'parkedItems']);
  expect((after.messages as { content: string }[]).map((m) => m.content)).toEqual([edited?.content]);
  expect(after.parkedItems).toHaveLength(1);
});

test('favourites: add one, copy its body alone, drag it to the top', async ({ page }, info) => {
  await panel(page).getByRole('tab', { name: '收藏' }).click();
  await expect(panel(page).getByRole('tab', { name: '收藏' })).toHaveAttribute('aria-selected', 'true');
  const before = await panel(page).locator('.side-card').count();
  await panel(page).getByRole('button', { name: '新增' }).click();
  const dialog = page.getByRole('dialog', { name: '新增收藏' });
  await expect(dialog.getByRole('button', { name: '创建' })).toBeDisabled();
  await dialog.getByLabel('标题（可留空）').fill('  代码评审  ');
  await dialog.getByLabel('正文', { exact: true }).click();
  await page.keyboard.type('请逐行检查这段代码');
  await page.keyboard.press('Control+Enter');
  await expect(dialog).toHaveCount(0);
  await expect(panel(page).locator('.side-card')).toHaveCount(before + 1);
  await expect(panel(page).locator('.side-count')).toHaveText(String(before + 1));

  await cardButton(page, '代码评审', '复制正文');
  await expect(toast(page, '已复制收藏正文')).toBeVisible();
  expect(await clipboard(page)).toBe('请逐行检查这段代码');
  await page.screenshot({ path: info.outputPath('side-panel-favorites.png') });

  // Dragging the new favourite by its grip onto the first card puts it first, on screen and on disk.
  const firstTitle = await cardTitles(page).first().textContent();
  const grip = card(page, '代码评审').getByRole('button', { name: '拖拽排序' });
  await card(page, '代码评审').hover();
  const from = await grip.boundingBox();
  const to = await panel(page).locator('.side-card').first().boundingBox();
  if (!from || !to) throw new Error('no layout');
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2, to.y + 4, { steps: 12 });
  await page.mouse.up();
  await expect(cardTitles(page).first()).toHaveText('代码评审');
  await expect(cardTitles(page).nth(1)).toHaveText(firstTitle ?? '');
  await expect
    .poll(async () => {
      const { favorites } = await readTables(page, DB, ['favorites']);
      const sorted = (favorites as { title: string; order: number }[]).sort((a, b) => a.order - b.order);
      return sorted[0].title;
    })
    .toBe('代码评审');

  // On a narrow window the same panel lives in the right drawer.
  await page.setViewportSize({ width: 600, height: 800 });
  await page.getByRole('button', { name: '挂起草稿' }).click();
  const drawer = page.locator('.drawer-right.drawer-open');
  await expect(drawer.getByRole('tab', { name: '挂起' })).toBeVisible();
  await expect(drawer.getByRole('button', { name: '隐藏右栏' })).toHaveCount(0);
  await page.screenshot({ path: info.outputPath('side-panel-narrow.png') });
});

test('fixed content pool: create, edit, delete; the selector falls back to 无', async ({ page }, info) => {
  const selector = page.locator('.fixed-selector select');
  await selector.selectOption({ label: '✎ 编辑' });
  const pool = page.getByRole('dialog', { name: '固定内容池' });
  await expect(pool).toBeVisible();
  const cards = pool.locator('.pool-card');
  const before = await cards.count();

  await pool.getByRole('button', { name: '新增' }).click();
  await expect(cards).toHaveCount(before + 1);
  const fresh = cards.last();
  await expect(fresh.locator('.pool-name')).toHaveText('新版本');
  await fresh.getByRole('button', { name: '编辑' }).click();
  await fresh.getByLabel('版本名称').fill('  中文回答  ');
  await fresh.getByLabel('固定内容正文').fill('请用中文回答。\n\n保持简洁。');
  await page.screenshot({ path: info.outputPath('fixed-pool-editing.png') });
  await fresh.getByRole('button', { name: '保存' }).click();
  await expect(fresh.locator('.pool-name')).toHaveText('中文回答');
  await expect(fresh.locator('.pool-preview')).toHaveText('请用中文回答。 保持简洁。');
  await page.screenshot({ path: info.outputPath('fixed-pool.png') });

  await pool.getByRole('button', { name: '关闭' }).click();
  await expect(pool).toHaveCount(0);
  await selector.selectOption({ label: '中文回答' });
  await expect(selector).toHaveValue(/.+/);

  await selector.selectOption({ label: '✎ 编辑' });
  await pool.locator('.pool-card', { hasText: '中文回答' }).getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('alertdialog', { name: '删除固定内容' });
  await expect(confirm).toContainText('确认删除固定内容「中文回答」？引用它的对话将回退为「无」。');
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(cards).toHaveCount(before);
  await page.keyboard.press('Escape');
  await expect(pool).toHaveCount(0);
  await expect(selector).toHaveValue('');
  await expect(selector.locator('option:checked')).toHaveText('无');
  const { conversations } = await readTables(page, DB, ['conversations']);
  expect((conversations as { selectedFixedVersionId: string | null }[])[0].selectedFixedVersionId).toBeNull();
});

test('a parked hit from the search opens 挂起, centres the card and highlights it for a moment', async ({
  page,
}, info) => {
  await page.setViewportSize({ width: 1280, height: 480 });
  for (let i = 1; i <= 12; i++) await park(page, i === 6 ? '独特的灵感' : `普通想法 ${i}`);
  await page.getByRole('button', { name: '新建', exact: true }).click();
  await expect(panel(page).getByText('把不确定的灵感挂起在这里，稍后再决定。')).toBeVisible();
  await panel(page).getByRole('tab', { name: '收藏' }).click();
  // Let the parking toasts go, so the screenshot shows the panel.
  await expect(page.locator('.toast')).toHaveCount(0, { timeout: 6000 });

  await page.getByRole('button', { name: '搜索', exact: true }).click();
  await page.getByRole('textbox', { name: '搜索全部对话' }).fill('独特的灵感');
  await page.locator('.search-hit', { hasText: '独特的灵感' }).click();

  await expect(panel(page).getByRole('tab', { name: '挂起' })).toHaveAttribute('aria-selected', 'true');
  const target = card(page, '独特的灵感');
  await expect(target).toHaveClass(/side-card--highlighted/);
  const [body, box] = await Promise.all([
    panel(page).locator('.side-body').boundingBox(),
    target.boundingBox(),
  ]);
  if (!body || !box) throw new Error('no layout');
  expect(Math.abs(box.y + box.height / 2 - (body.y + body.height / 2))).toBeLessThan(4);
  await page.screenshot({ path: info.outputPath('side-panel-search-hit.png') });
  await expect(target).not.toHaveClass(/side-card--highlighted/, { timeout: 3000 });
});
