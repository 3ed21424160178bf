import { expect, type Page, test } from '@playwright/test';
import { readTables } from './helpers/idb';

const DB = 'kesto-corpus';
const composer = (page: Page) => page.locator('.composer .cm-content');
const picker = (page: Page) => page.getByRole('dialog', { name: '快速选择' });
const options = (page: Page) => picker(page).getByRole('option');
const optionNames = (page: Page) => picker(page).locator('.picker-item-name');
const setClipboard = (page: Page, text: string) =>
  page.evaluate((t) => navigator.clipboard.writeText(t), text);

const conversation = (id: string, title: string, order: number, tags: string[] = [], draft = '') => ({
  id,
  title,
  color: '',
  tags,
  pinned: false,
  aboveLine: true,
  draft,
  order,
  selectedFixedVersionId: null,
  createdAt: order,
  updatedAt: order,
});

/** The library every test starts from, written straight into the database before the page reads it. */
const LIBRARY = {
  conversations: [
    conversation('c-work', 'Checkout refactor', 1000, ['支付'], '当前草稿'),
    conversation('c-other', '周报整理', 2000, ['weekly']),
  ],
  favorites: [
    { id: 'f-notes', title: 'Notes', content: 'remember the checklist of things', order: 1000, updatedAt: 1 },
    { id: 'f-release', title: 'Release checklist', content: '1. tag\n2. build', order: 2000, updatedAt: 1 },
    {
      id: 'f-clip',
      title: '解释剪贴板',
      content: '请解释：{{clipboard}}',
      template: true,
      order: 3000,
      updatedAt: 1,
    },
  ],
  fixedVersions: [
    { id: 'x-english', name: '英文回答', content: 'Answer in English.', order: 9000, updatedAt: 1 },
  ],
  parkedItems: [
    {
      id: 'p-idea',
      conversationId: 'c-work',
      title: '',
      content: '挂起的想法：缓存结算页',
      pinned: false,
      order: 1000,
      createdAt: 1,
      updatedAt: 1,
    },
  ],
};

async function seed(page: Page) {
  await page.evaluate(
    ({ db, library }) =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open(db);
        open.onsuccess = () => {
          const handle = open.result;
          const tables = Object.keys(library);
          const tx = handle.transaction(tables, 'readwrite');
          for (const table of tables) {
            for (const record of (library as Record<string, unknown[]>)[table])
              tx.objectStore(table).put(record);
          }
          tx.oncomplete = () => {
            handle.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
        open.onerror = () => reject(open.error);
      }),
    { db: DB, library: LIBRARY },
  );
}

async function openPicker(page: Page) {
  await composer(page).click();
  await page.keyboard.press('Control+k');
  await expect(picker(page)).toBeVisible();
  await expect(picker(page).getByRole('combobox')).toBeFocused();
}

async function choose(page: Page, query: string, name: string) {
  await openPicker(page);
  await page.keyboard.type(query);
  await expect(optionNames(page).first()).toHaveText(name);
  await page.keyboard.press('Enter');
  await expect(picker(page)).toBeHidden();
}

test.beforeEach(async ({ context, page }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).waitFor();
  await seed(page);
  await page.reload();
  await expect(composer(page)).toHaveText('当前草稿');
});

test('ranks names above bodies, matches fuzzily, and previews the highlighted entry', async ({
  page,
}, info) => {
  await openPicker(page);
  // Nothing typed: the resting order starts with the active conversation's parked draft.
  await expect(optionNames(page).first()).toHaveText('挂起的想法：缓存结算页');

  await page.keyboard.type('checklist');
  await expect(optionNames(page)).toHaveText(['Release checklist', 'Notes']);
  await expect(picker(page).getByTestId('picker-preview')).toHaveText('1. tag\n2. build');
  await page.keyboard.press('ArrowDown');
  await expect(options(page).nth(1)).toHaveAttribute('aria-selected', 'true');
  await expect(picker(page).getByTestId('picker-preview')).toHaveText('remember the checklist of things');
  await page.keyboard.press('ArrowDown');
  await expect(options(page).first()).toHaveAttribute('aria-selected', 'true');

  // Letters in order, not together; and a conversation is found by its tag.
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.type('chkrf');
  await expect(optionNames(page).first()).toHaveText('Checkout refactor');
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.type('weekly');
  await expect(optionNames(page)).toHaveText(['周报整理']);
  await page.screenshot({ path: info.outputPath('picker.png') });

  await page.keyboard.press('Escape');
  await expect(picker(page)).toBeHidden();
  await expect(composer(page)).toHaveText('当前草稿');
});

test('each kind acts: a favourite (through its template) goes in at the caret, a fixed content is selected, a parked draft is refilled', async ({
  page,
}) => {
  await setClipboard(page, 'const x = 1');
  await composer(page).click();
  await page.keyboard.press('ControlOrMeta+End');
  await choose(page, '解释剪贴板', '解释剪贴板');
  // Only the clipboard field: nothing to ask, the filled text goes straight in.
  await expect(composer(page)).toHaveText('当前草稿请解释：const x = 1');

  await choose(page, '英文回答', '英文回答');
  await expect(page.locator('.fixed-selector select')).toHaveValue('x-english');
  await expect
    .poll(
      async () =>
        (
          (await readTables(page, DB, ['conversations'])).conversations as {
            id: string;
            selectedFixedVersionId: string;
          }[]
        ).find((c) => c.id === 'c-work')?.selectedFixedVersionId,
    )
    .toBe('x-english');

  await choose(page, '缓存结算', '挂起的想法：缓存结算页');
  await expect(composer(page)).toContainText('挂起的想法：缓存结算页');
  await expect(page.locator('.side-panel .side-card')).toHaveCount(0);
});

test('a conversation opens, and the program actions run by their names', async ({ page }) => {
  await choose(page, '周报', '周报整理');
  await expect(page.locator('.conv-item--active, [aria-current="true"]').first()).toContainText('周报整理');
  await expect(composer(page)).toHaveText('');

  await choose(page, '设置', '设置');
  await expect(page.getByRole('dialog', { name: '设置' })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('dialog', { name: '设置' })).toBeHidden();

  await choose(page, '搜索', '搜索');
  await expect(page.getByRole('textbox', { name: '搜索全部对话' })).toBeFocused();
  await page.keyboard.press('Escape');

  await choose(page, '导出', '导出');
  await expect(page.getByRole('dialog', { name: '选择导出格式' })).toBeVisible();
  await page.keyboard.press('Escape');

  await choose(page, '新建对话', '新建对话');
  await expect.poll(async () => (await readTables(page, DB, ['conversations'])).conversations.length).toBe(3);
});

test('the picker key is recorded like the others and the new key opens it', async ({ page }) => {
  await page.getByRole('button', { name: '设置' }).click();
  const dialog = page.getByRole('dialog', { name: '设置' });
  await dialog.getByRole('button', { name: '快捷键' }).click();
  const field = dialog.getByLabel('录制「快速选择」快捷键');
  await expect(field).toHaveValue('Ctrl+K');
  // A clash with another row is refused the same way as for the others.
  await field.click();
  await page.keyboard.press('Alt+Enter');
  await expect(page.locator('.toast', { hasText: '快捷键与「挂起」冲突' })).toBeVisible();
  await page.keyboard.press('Alt+p');
  await expect(field).toHaveValue('Alt+P');
  await dialog.getByRole('button', { name: '关闭' }).first().click();
  await expect(dialog).toBeHidden();

  await composer(page).click();
  await page.keyboard.press('Control+k');
  await expect(picker(page)).toHaveCount(0);
  await page.keyboard.press('Alt+p');
  await expect(picker(page)).toBeVisible();
});
