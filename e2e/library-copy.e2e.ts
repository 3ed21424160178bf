import { expect as baseExpect, type Page, test } from '@playwright/test';
import { accountPort } from '../playwright.config';
import { startTestService, type TestService } from '../server/testing.mjs';
import { signInThroughDialog } from './helpers/account';
import { readTables } from './helpers/idb';

// Switching libraries and copying take a few database round trips; allow for a busy machine.
const expect = baseExpect.configure({ timeout: 20_000 });

let service: TestService;

test.beforeAll(async () => {
  service = await startTestService({ port: accountPort });
});

test.afterAll(async () => {
  await service?.close();
});

const TABLES = ['conversations', 'messages', 'parkedItems', 'fixedVersions', 'favorites', 'settings'];
const offerDialog = (page: Page) => page.getByRole('dialog', { name: '带入本机语料库' });
const rows = (page: Page) => page.locator('.conv-item');

/** The signed-out library as stored, every table. */
const signedOutLibrary = (page: Page) => readTables(page, 'kesto-corpus', TABLES);

async function send(page: Page, text: string) {
  await page.locator('.cm-content').click();
  await page.keyboard.type(text);
  await page.keyboard.down('ControlRight');
  await page.keyboard.press('Enter');
  await page.keyboard.up('ControlRight');
  await expect(page.locator('.toast', { hasText: '已合并复制到剪贴板' }).last()).toBeVisible();
}

/** A fresh page whose signed-out library holds three conversations, one prompt sent in each. */
async function deviceWithThreeConversations(page: Page) {
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.goto('/');
  await page.locator('.empty-state-create').click();
  await send(page, '本机提示 1');
  for (const n of [2, 3]) {
    await page.getByRole('button', { name: '新建', exact: true }).click();
    await send(page, `本机提示 ${n}`);
  }
  await expect(rows(page)).toHaveCount(3);
}

async function signIn(page: Page, phone: string) {
  await signInThroughDialog(page, service, phone);
}

test('signing in to an empty account offers the device library; the copy lands in the account and the device library stays as it was', async ({
  page,
}, info) => {
  test.setTimeout(120_000);
  await deviceWithThreeConversations(page);
  const before = await signedOutLibrary(page);
  expect([before.conversations.length, before.messages.length]).toEqual([3, 3]);

  await signIn(page, '13600005201');
  const dialog = offerDialog(page);
  await expect(dialog).toContainText('本机未登录时的语料库里有 3 个对话，要复制一份带入这个账号吗？');
  // Behind the question: the account's own empty library, saying who is signed in.
  const here = page.getByRole('region', { name: '当前账号' });
  await expect(here).toContainText('13600005201');
  await expect(here).toContainText('本机未登录时的语料库仍完整保留');
  await page.screenshot({ path: info.outputPath('offer.png') });

  await dialog.getByRole('button', { name: '带入副本' }).click();
  await expect(dialog).toBeHidden();
  await expect(page.locator('.toast', { hasText: '已带入 3 个对话' })).toBeVisible();
  await expect(rows(page)).toHaveCount(3);
  const user = await page.evaluate(() => localStorage.getItem('kesto.activeDbUser'));
  const copy = await readTables(page, `kesto-corpus-u-${user}`, ['conversations', 'messages']);
  const ids = (list: unknown[]) => (list as { id: string }[]).map((r) => r.id).sort();
  expect(ids(copy.conversations)).toEqual(ids(before.conversations));
  expect(ids(copy.messages)).toEqual(ids(before.messages));
  expect((copy.messages as { content: string }[]).map((m) => m.content).sort()).toEqual(
    (before.messages as { content: string }[]).map((m) => m.content).sort(),
  );

  await page.getByRole('button', { name: '打开用户资料' }).click();
  await page.getByRole('dialog', { name: '用户资料' }).getByRole('button', { name: '退出当前登录' }).click();
  await expect(page.getByRole('button', { name: '登录', exact: true })).toBeVisible();
  await expect(rows(page)).toHaveCount(3);
  expect(await signedOutLibrary(page)).toEqual(before);
});

test('a declined offer is not asked again for that account; the empty library signs out by itself', async ({
  page,
}, info) => {
  test.setTimeout(120_000);
  await deviceWithThreeConversations(page);
  const before = await signedOutLibrary(page);
  const phone = '13600005202';

  await signIn(page, phone);
  await offerDialog(page).getByRole('button', { name: '不用了' }).click();
  await expect(offerDialog(page)).toBeHidden();
  const here = page.getByRole('region', { name: '当前账号' });
  await expect(here).toContainText(phone);
  await page.screenshot({ path: info.outputPath('empty-account.png') });
  await here.getByRole('button', { name: '退出当前登录' }).click();
  await expect(page.locator('.toast', { hasText: '已登出' })).toBeVisible();
  await expect(rows(page)).toHaveCount(3);

  await signIn(page, phone);
  await expect(here).toContainText(phone);
  // The remembered answer is read before anything else, so by now the question would be up.
  const user = await page.evaluate(() => localStorage.getItem('kesto.activeDbUser'));
  const answers = await page.evaluate(() => localStorage.getItem('kesto.libraryCopyAnswers'));
  expect(JSON.parse(answers ?? '{}')).toEqual({ [user as string]: 'declined' });
  await expect(offerDialog(page)).toHaveCount(0);
  expect(await signedOutLibrary(page)).toEqual(before);
});
