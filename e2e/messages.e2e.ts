import { expect, type Page, test } from '@playwright/test';
import { readTables } from './helpers/idb';

const editor = (page: Page) => page.locator('.cm-content');
const cards = (page: Page) => page.locator('.msg-card');
const cardWith = (page: Page, text: string) => cards(page).filter({ hasText: text });
const toast = (page: Page, text: string) => page.locator('.toast', { hasText: text });

/** Replaces the draft with `text` and presses "发送". */
async function send(page: Page, text: string) {
  await editor(page).click();
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.insertText(text);
  await page.getByRole('button', { name: '发送', exact: true }).click();
  await expect(toast(page, '已合并复制到剪贴板').last()).toBeVisible();
}

async function storedMessages(page: Page) {
  const { messages } = await readTables(page, 'kesto-corpus', ['messages']);
  return messages as { id: string; content: string; starred: boolean }[];
}

const LONG =
  '# 发布清单\n\n- 检查 **构建**\n- 更新 `CHANGELOG`\n\n| 步骤 | 状态 |\n| --- | --- |\n| 测试 | ~~待定~~ 完成 |';

test.beforeEach(async ({ context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
});

test('sent messages as cards: fold, copy, star, refill, delete', async ({ page }, info) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(page.getByText('还没有已发送内容。在下方编辑并发送，将合并复制到剪贴板。')).toBeVisible();

  await send(page, '第一条：短消息');
  await send(page, LONG);
  await send(
    page,
    '看 [文档](https://example.com/docs) 与 [坏链接](javascript:alert(1)) <img src=x onerror="document.title=\'pwned\'">',
  );
  await expect(cards(page)).toHaveCount(3);

  // A long message folds to its heading; the label unfolds it.
  const long = cardWith(page, '发布清单');
  await expect(long.locator('h1')).toHaveText('发布清单');
  await expect(long.locator('table')).toHaveCount(0);
  await expect(long.getByRole('button', { name: '展开' })).toBeVisible();
  await long.hover();
  await long.screenshot({ path: info.outputPath('card-folded.png') });
  await long.getByRole('button', { name: '展开' }).click();
  await expect(long.locator('table td')).toHaveCount(2);
  await expect(long.locator('del')).toHaveText('待定');
  await expect(long.getByRole('button', { name: '收起' })).toBeVisible();
  await long.screenshot({ path: info.outputPath('card-expanded.png') });
  await page.screenshot({ path: info.outputPath('message-area.png') });
  // A click on the content folds it again.
  await long.locator('.msg-card-content').click();
  await expect(long.locator('table')).toHaveCount(0);

  // Links leave the page without opener or referrer; other schemes and raw HTML stay inert.
  const links = cardWith(page, '坏链接');
  await expect(links.getByRole('link', { name: '文档' })).toHaveAttribute('target', '_blank');
  await expect(links.getByRole('link', { name: '文档' })).toHaveAttribute('rel', 'noopener noreferrer');
  await expect(links.locator('a', { hasText: '坏链接' })).not.toHaveAttribute('href', /.*/);
  await expect(links.locator('img')).toHaveCount(0);
  await expect(links).toContainText('<img src=x');
  expect(await page.title()).not.toBe('pwned');

  // Copy puts the text with the conversation's fixed content on the clipboard.
  const first = cardWith(page, '第一条');
  await first.hover();
  await first.getByRole('button', { name: '复制（含固定内容）' }).click();
  await expect(toast(page, '已复制（含固定内容）')).toBeVisible();
  expect(await page.evaluate(() => navigator.clipboard.readText())).toMatch(/^第一条：短消息(\n\n[\s\S]+)?$/);

  // Star.
  await first.getByRole('button', { name: '收藏', exact: true }).click();
  await expect(first.getByRole('button', { name: '取消收藏' })).toBeVisible();
  await expect
    .poll(async () => (await storedMessages(page)).find((m) => m.content === '第一条：短消息')?.starred)
    .toBe(true);

  // Refill moves the text back into the composer.
  await first.hover();
  await first.getByRole('button', { name: '回填到输入框' }).click();
  await expect(cards(page)).toHaveCount(2);
  await expect(editor(page)).toContainText('第一条：短消息');

  // Delete asks first; cancelling keeps the card.
  await links.hover();
  await links.getByRole('button', { name: '删除' }).click();
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('确定删除这条已发送内容？不可恢复。');
  await dialog.getByRole('button', { name: '取消' }).click();
  await expect(cards(page)).toHaveCount(2);
  await links.hover();
  await links.getByRole('button', { name: '删除' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: '删除' }).click();
  await expect(cards(page)).toHaveCount(1);
  await expect.poll(async () => (await storedMessages(page)).map((m) => m.content)).toEqual([LONG]);
});

test('a search hit is centred, framed and marked, and returns to Markdown when the search is cleared', async ({
  page,
}, info) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  for (let i = 1; i <= 14; i++)
    await send(page, `## 第 ${i} 条\n\n${i === 3 ? '藏着 needle 的' : '普通'}正文 ${i}`);
  // Only the cards near the visible part are mounted; the newest is in view.
  await expect(cardWith(page, '第 14 条')).toBeInViewport();
  expect(await storedMessages(page)).toHaveLength(14);

  await page.getByRole('button', { name: '搜索', exact: true }).click();
  await page.getByRole('textbox', { name: '搜索全部对话' }).fill('needle');
  await page.locator('.search-hit', { hasText: 'needle' }).click();

  const hit = page.locator('.msg-card--highlighted');
  await expect(hit).toHaveCount(1);
  await expect(hit.locator('mark')).toHaveText('needle');
  await expect(hit.locator('h2')).toHaveCount(0);
  await expect
    .poll(() =>
      hit.evaluate((el) => {
        const box = el.getBoundingClientRect();
        const area = (el.closest('.message-scroller') as HTMLElement).getBoundingClientRect();
        return Math.round(Math.abs(box.top + box.height / 2 - (area.top + area.height / 2)));
      }),
    )
    .toBeLessThan(3);
  await page.screenshot({ path: info.outputPath('search-hit.png') });

  await page.getByRole('textbox', { name: '搜索全部对话' }).fill('');
  await expect(page.locator('.msg-card--highlighted')).toHaveCount(0);
  await expect(cardWith(page, '第 3 条').locator('h2')).toHaveText('第 3 条');
});
