import { expect, type Page, test } from '@playwright/test';
import { readTables } from './helpers/idb';

const DB = 'kesto-corpus';
const composer = (page: Page) => page.locator('.composer .cm-content');
const toast = (page: Page, text: string) => page.locator('.toast', { hasText: text });
const panel = (page: Page) => page.locator('.side-panel');
const card = (page: Page, text: string) => panel(page).locator('.side-card', { hasText: text });
const clipboard = (page: Page) => page.evaluate(() => navigator.clipboard.readText());
const setClipboard = (page: Page, text: string) =>
  page.evaluate((t) => navigator.clipboard.writeText(t), text);
const fillForm = (page: Page) => page.getByRole('dialog', { name: /^填写模板/ });

type Row = Record<string, unknown>;
const rows = async (page: Page, table: string) => (await readTables(page, DB, [table]))[table] as Row[];
const savedDraft = async (page: Page) => (await rows(page, 'conversations'))[0]?.draft;

async function cardButton(page: Page, text: string, label: string) {
  await card(page, text).hover();
  await card(page, text).getByRole('button', { name: label, exact: true }).click();
}

/** A favourite made through "新增收藏", marked as a template when asked. */
async function addFavorite(page: Page, title: string, body: string, template: boolean) {
  await panel(page).getByRole('tab', { name: '收藏' }).click();
  await panel(page).getByRole('button', { name: '新增' }).click();
  const dialog = page.getByRole('dialog', { name: '新增收藏' });
  await dialog.getByLabel('标题（可留空）').fill(title);
  await dialog.getByLabel('正文', { exact: true }).fill(body);
  if (template) await dialog.getByRole('switch', { name: '作为模板' }).click();
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog).toBeHidden();
  await expect(card(page, title)).toBeVisible();
}

async function typeDraft(page: Page, text: string) {
  await composer(page).click();
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.type(text);
}

test.beforeEach(async ({ context, page }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(composer(page)).toBeVisible();
});

test('the editor marks a template, highlights its fields and lists them; unmarked text stays literal', async ({
  page,
}, info) => {
  await addFavorite(page, '字面', 'keep {{this}} as is', false);
  await typeDraft(page, 'A');
  await cardButton(page, '字面', '插入到输入框');
  await expect(fillForm(page)).toHaveCount(0);
  await expect(composer(page)).toHaveText('Akeep {{this}} as is');

  await card(page, '字面').getByRole('button', { name: '字面' }).click();
  const dialog = page.getByRole('dialog', { name: '编辑收藏' });
  await expect(dialog.locator('.tpl-mark')).toHaveCount(0);
  await dialog.getByRole('switch', { name: '作为模板' }).click();
  await dialog.getByLabel('正文', { exact: true }).fill('Hi {{nmae}}, {{date}} {{lang|TS}}');
  // The misspelt name shows as a field of its own, beside the built-in one.
  await expect(dialog.locator('.tpl-mark')).toHaveText(['{{nmae}}', '{{date}}', '{{lang|TS}}']);
  await expect(dialog.getByRole('list', { name: '模板字段' }).getByRole('listitem')).toHaveText([
    'nmae',
    'lang默认：TS',
    'date日期',
  ]);
  await page.screenshot({ path: info.outputPath('template-editor.png') });
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(dialog).toBeHidden();
  expect((await rows(page, 'favorites')).find((f) => f.title === '字面')).toMatchObject({ template: true });
});

test('the fill-in form: prefill, live preview, accept inserts at the caret, cancel inserts nothing', async ({
  page,
}, info) => {
  await addFavorite(page, '评审', '请评审 {{file}}，重点：{{focus|性能}}。\n剪贴板：{{clipboard|空}}', true);
  await setClipboard(page, 'CLIP');
  await typeDraft(page, '前后');
  await page.keyboard.press('ArrowLeft');

  await cardButton(page, '评审', '插入到输入框');
  const form = fillForm(page);
  await expect(form).toBeVisible();
  await expect(form.getByLabel('file')).toBeFocused();
  await expect(form.getByLabel('file')).toHaveValue('');
  await expect(form.getByLabel('focus')).toHaveValue('性能');
  await form.getByLabel('file').fill('main.ts');
  await expect(form.getByTestId('template-preview')).toHaveText('请评审 main.ts，重点：性能。\n剪贴板：CLIP');
  // Enter in a field before the last one moves on; Enter in the last accepts.
  await page.screenshot({ path: info.outputPath('template-form.png') });
  await form.getByLabel('file').press('Enter');
  await expect(form.getByLabel('focus')).toBeFocused();
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.type('安全');
  await page.keyboard.press('Enter');
  await expect(form).toBeHidden();
  await expect(composer(page)).toHaveText('前请评审 main.ts，重点：安全。剪贴板：CLIP后');
  // Inserted as typing is: the draft is saved as usual.
  await expect.poll(() => savedDraft(page)).toBe('前请评审 main.ts，重点：安全。\n剪贴板：CLIP后');

  // The next opening starts from the values used last time; Escape cancels and nothing changes.
  await cardButton(page, '评审', '插入到输入框');
  await expect(form.getByLabel('file')).toHaveValue('main.ts');
  await expect(form.getByLabel('focus')).toHaveValue('安全');
  await form.getByLabel('file').fill('other.ts');
  await page.keyboard.press('Escape');
  await expect(form).toBeHidden();
  await expect(composer(page)).toHaveText('前请评审 main.ts，重点：安全。剪贴板：CLIP后');

  // Copying a marked favourite copies the filled text.
  await cardButton(page, '评审', '复制正文');
  await expect(form.getByLabel('file')).toHaveValue('main.ts');
  await form.getByRole('button', { name: '复制' }).click();
  await expect(toast(page, '已复制收藏正文').last()).toBeVisible();
  expect(await clipboard(page)).toBe('请评审 main.ts，重点：安全。\n剪贴板：CLIP');
});

test('a multi-line field takes Ctrl+Enter to accept', async ({ page }) => {
  await addFavorite(page, '多行', '<{{body|第一行\n第二行}}>', true);
  await typeDraft(page, '');
  await cardButton(page, '多行', '插入到输入框');
  const field = fillForm(page).getByLabel('body');
  await expect(field).toHaveJSProperty('tagName', 'TEXTAREA');
  await field.press('ControlOrMeta+End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('第三行');
  await expect(fillForm(page)).toBeVisible();
  await page.keyboard.press('Control+Enter');
  await expect(fillForm(page)).toBeHidden();
  await expect(composer(page)).toContainText('<第一行');
  await expect.poll(() => savedDraft(page)).toContain('<第一行\n第二行\n第三行>');
});

test('sending with a marked fixed content goes through the form; cancel leaves the draft, accept sends once', async ({
  page,
}) => {
  // Mark a fixed content as a template in the pool, and select it for the conversation.
  const selector = page.locator('.fixed-selector select');
  await selector.selectOption({ label: '✎ 编辑' });
  const pool = page.getByRole('dialog', { name: '固定内容池' });
  const cards = pool.locator('.pool-card');
  const before = await cards.count();
  await pool.getByRole('button', { name: '新增' }).click();
  await expect(cards).toHaveCount(before + 1);
  const fresh = cards.last();
  await fresh.getByRole('button', { name: '编辑' }).click();
  await fresh.getByLabel('版本名称').fill('回答语言');
  await fresh.getByLabel('固定内容正文').fill('请用{{语言|中文}}回答。');
  await fresh.getByRole('switch', { name: '作为模板' }).click();
  await fresh.getByRole('button', { name: '保存' }).click();
  await pool.getByRole('button', { name: '关闭' }).click();
  await selector.selectOption({ label: '回答语言' });

  await setClipboard(page, 'before');
  await typeDraft(page, '解释闭包');
  await page.getByRole('button', { name: '发送', exact: true }).click();
  const form = fillForm(page);
  await expect(form.getByLabel('语言')).toHaveValue('中文');
  await page.keyboard.press('Escape');
  await expect(form).toBeHidden();
  await expect(composer(page)).toHaveText('解释闭包');
  expect(await clipboard(page)).toBe('before');
  expect(await rows(page, 'messages')).toHaveLength(0);

  await page.getByRole('button', { name: '发送', exact: true }).click();
  await form.getByLabel('语言').fill('English');
  await expect(form.getByTestId('template-preview')).toHaveText('请用English回答。');
  await page.keyboard.press('Enter');
  await expect(toast(page, '已合并复制到剪贴板').last()).toBeVisible();
  expect(await clipboard(page)).toBe('解释闭包\n\n请用English回答。');
  // The message keeps the draft as typed; the filled fixed content went to the clipboard only.
  expect((await rows(page, 'messages')).map((m) => m.content)).toEqual(['解释闭包']);
  await expect(composer(page)).not.toContainText('解释闭包');
});
