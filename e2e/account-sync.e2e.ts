import { type BrowserContext, expect as baseExpect, type Page, test } from '@playwright/test';
import { accountPort } from '../playwright.config';
import { startTestService, type TestService } from '../server/testing.mjs';
import { signInThroughDialog } from './helpers/account';
import { editor, newConversation } from './helpers/composer';
import { readTables } from './helpers/idb';

// Loading an account's library and syncing it takes a few round trips; allow for a busy machine.
const expect = baseExpect.configure({ timeout: 20_000 });

// The page build under test points its account service base URL at this port (scripts/test.sh).
let service: TestService;

test.beforeAll(async () => {
  service = await startTestService({ port: accountPort });
});

test.afterAll(async () => {
  await service?.close();
});

async function send(page: Page, text: string) {
  await editor(page).click();
  await page.keyboard.type(text);
  await page.keyboard.down('ControlRight');
  await page.keyboard.press('Enter');
  await page.keyboard.up('ControlRight');
  await expect(page.locator('.toast', { hasText: '已合并复制到剪贴板' })).toBeVisible();
}

async function signIn(page: Page, phone: string) {
  await signInThroughDialog(page, service, phone);
}

/** Each device's own library stays out of the account: its one-time offer is turned down. */
async function declineLibraryCopy(page: Page) {
  await page.getByRole('dialog', { name: '带入本机语料库' }).getByRole('button', { name: '不用了' }).click();
}

async function turnSyncOn(page: Page) {
  await page.getByRole('button', { name: '设置', exact: true }).click();
  await page.getByRole('navigation', { name: '设置分区' }).getByRole('button', { name: '数据备份' }).click();
  const toggle = page.getByRole('switch', { name: '实时同步到云端' });
  await toggle.click();
  await expect(toggle).toHaveAttribute('aria-checked', 'true');
  await expect(page.getByText('已同步', { exact: true })).toBeVisible();
  await page.keyboard.press('Escape');
}

/** The account library of a page: conversation ids and message texts, sorted. */
async function library(page: Page) {
  const user = await page.evaluate(() => localStorage.getItem('kesto.activeDbUser'));
  const tables = await readTables(page, `kesto-corpus-u-${user}`, ['conversations', 'messages']);
  return {
    conversations: (tables.conversations as { id: string }[]).map((c) => c.id).sort(),
    messages: (tables.messages as { content: string }[]).map((m) => m.content).sort(),
  };
}

async function openDevice(context: BrowserContext): Promise<Page> {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const page = await context.newPage();
  await page.goto('/');
  await newConversation(page);
  return page;
}

test('two devices signed in to the same account converge after each pushes and the other pulls', async ({
  browser,
}, info) => {
  test.setTimeout(180_000);
  const phone = '13600001234';
  const a = await openDevice(await browser.newContext());
  const b = await openDevice(await browser.newContext());

  await signIn(a, phone);
  await declineLibraryCopy(a);
  // A fresh account library: the empty state until something is written to it.
  await newConversation(a);
  await send(a, '来自设备 A 的提示');
  await turnSyncOn(a);
  const { token } = await service.signIn(phone);
  const cloudMessages = async () => {
    const answer = await service.call('GET', '/account/sync/pull?since=0', { token });
    return ((answer.body.data.data.messages ?? []) as { content?: string }[])
      .map((m) => m.content)
      .join('\n');
  };
  await expect.poll(cloudMessages, { timeout: 15_000 }).toContain('来自设备 A 的提示');

  await signIn(b, phone);
  await declineLibraryCopy(b);
  await newConversation(b);
  await turnSyncOn(b);
  await expect(b.locator('.conv-item')).toHaveCount(2);
  await send(b, '来自设备 B 的提示');
  await expect.poll(cloudMessages, { timeout: 15_000 }).toContain('来自设备 B 的提示');

  // A learns of B's changes at its next session check.
  await a.reload();
  await expect.poll(() => library(a), { timeout: 15_000 }).toEqual(await library(b));
  const converged = await library(a);
  expect(converged.conversations).toHaveLength(2);
  expect(converged.messages).toHaveLength(2);
  expect(converged.messages.join('\n')).toContain('来自设备 A 的提示');
  expect(converged.messages.join('\n')).toContain('来自设备 B 的提示');
  await a.screenshot({ path: info.outputPath('device-a.png') });
});
