import { expect, type Page, test } from '@playwright/test';
import { readTables } from './helpers/idb';

const editor = (page: Page) => page.locator('.cm-content');
const toast = (page: Page, text: string) => page.locator('.toast', { hasText: text });

test.beforeEach(async ({ context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
});

test('a first prompt: create, write a numbered list, send, polish refusal, park, full screen', async ({
  page,
}, info) => {
  await page.goto('/');
  await expect(page.getByText('为与 AI 的对话建立你的私人语料库。', { exact: false })).toBeVisible();
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(editor(page)).toBeVisible();

  // The seed is "1. " plus eight line breaks, with the caret right after "1. ".
  const [conversation] = (await readTables(page, 'kesto-corpus', ['conversations'])).conversations as {
    draft: string;
  }[];
  expect(conversation.draft).toBe(`1. ${'\n'.repeat(8)}`);
  await page.keyboard.type('写一个解析器');
  await page.keyboard.press('Enter');
  await page.keyboard.type('加上测试');
  const expected = `1. 写一个解析器\n---\n2. 加上测试${'\n'.repeat(8)}`;

  await page.keyboard.down('ControlRight');
  await page.keyboard.press('Enter');
  await page.keyboard.up('ControlRight');
  await expect(toast(page, '已合并复制到剪贴板')).toBeVisible();
  const clipboard = await page.evaluate(() => navigator.clipboard.readText());
  expect(clipboard.startsWith(`${expected}\n\n`)).toBe(true);
  await expect(page.locator('.plain-messages, .message-list').getByText('写一个解析器')).toBeVisible();

  await page.keyboard.type('下一条');
  await page.keyboard.down('ControlLeft');
  await page.keyboard.press('Enter');
  await page.keyboard.up('ControlLeft');
  await expect(toast(page, '请先在设置中配置并测试 API Key')).toBeVisible();

  await page.keyboard.press('Alt+Enter');
  await expect(toast(page, '挂起成功')).toBeVisible();
  const stored = await readTables(page, 'kesto-corpus', ['parkedItems']);
  expect((stored.parkedItems as { content: string }[])[0].content).toContain('下一条');
  await page.screenshot({ path: info.outputPath('wide.png') });

  await page.keyboard.press('F3');
  await expect(page.getByRole('button', { name: '退出全屏' })).toBeVisible();
  await expect(page.locator('.message-area-tab')).toHaveCount(0);
  await page.keyboard.press('Escape');
  await expect(page.getByRole('button', { name: '全屏', exact: true })).toBeVisible();
});

test('below 768 px the header and the drawers take the place of the side panes', async ({ page }, info) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await page.setViewportSize({ width: 600, height: 800 });
  await expect(page.getByRole('button', { name: '对话列表' })).toBeVisible();
  await page.getByRole('button', { name: '对话列表' }).click();
  await expect(page.locator('.drawer-left.drawer-open')).toBeVisible();
  await page.screenshot({ path: info.outputPath('narrow-drawer.png') });
  await page.keyboard.press('Escape');
  await expect(page.locator('.drawer-left.drawer-open')).toHaveCount(0);
  await page.getByRole('button', { name: '挂起草稿' }).click();
  await expect(page.locator('.drawer-right.drawer-open')).toBeVisible();
  await page.locator('.drawer-right .drawer-backdrop').click({ position: { x: 20, y: 400 } });
  await expect(page.locator('.drawer-right.drawer-open')).toHaveCount(0);
  await page.screenshot({ path: info.outputPath('narrow.png') });
});
