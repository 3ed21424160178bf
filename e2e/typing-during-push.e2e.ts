import { expect as baseExpect, type Page, test } from '@playwright/test';
import { accountPort } from '../playwright.config';
import { startTestService, type TestService } from '../server/testing.mjs';
import { signInThroughDialog } from './helpers/account';
import { editor, newConversation } from './helpers/composer';

// A whole-library push of 50,000 records runs in the data worker: keys typed into the composer
// meanwhile all land, in order. Pushing and loading take a while on a busy machine.
const expect = baseExpect.configure({ timeout: 30_000 });
test.setTimeout(120_000);

let service: TestService;

test.beforeAll(async () => {
  service = await startTestService({ port: accountPort });
});

test.afterAll(async () => {
  await service?.close();
});

async function signIn(page: Page, phone: string) {
  await signInThroughDialog(page, service, phone);
  // The account starts empty while this device's library is not: it offers to bring a copy.
  await page.getByRole('dialog', { name: '带入本机语料库' }).getByRole('button', { name: '不用了' }).click();
}

/** 2,500 conversations of 19 messages each, written straight into the account's database. */
async function seedLibrary(page: Page) {
  await page.evaluate(
    (name) =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction(['conversations', 'messages'], 'readwrite');
          for (let c = 0; c < 2500; c += 1) {
            const id = `seed-${String(c).padStart(5, '0')}`;
            tx.objectStore('conversations').put({
              id,
              title: `对话 ${c}`,
              color: '',
              tags: [],
              pinned: false,
              aboveLine: false,
              draft: '',
              order: 100_000 + c * 1000,
              selectedFixedVersionId: null,
              createdAt: 1,
              updatedAt: 1,
            });
            for (let m = 0; m < 19; m += 1) {
              tx.objectStore('messages').put({
                id: `${id}-m${m}`,
                conversationId: id,
                content: `第 ${m} 条：${'一段用来撑起体积的提示词文本。'.repeat(8)}`,
                starred: false,
                order: m * 1000,
                createdAt: 1,
                updatedAt: 1,
              });
            }
          }
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    `kesto-corpus-u-${await page.evaluate(() => localStorage.getItem('kesto.activeDbUser'))}`,
  );
}

const pushes = () => service.requests().filter((r) => r.startsWith('POST /account/sync/push')).length;

test('keys typed while a 50,000-record push runs all reach the draft, in order', async ({ page }) => {
  const workers: string[] = [];
  page.on('worker', (worker) => workers.push(worker.url()));
  await page.goto('/');
  await newConversation(page);
  const phone = '13755550001';
  await signIn(page, phone);
  await newConversation(page);
  await seedLibrary(page);

  await page.getByRole('button', { name: '设置', exact: true }).click();
  await page.getByRole('navigation', { name: '设置分区' }).getByRole('button', { name: '数据备份' }).click();
  const toggle = page.getByRole('switch', { name: '实时同步到云端' });
  await toggle.click();
  await expect(page.getByText('已同步', { exact: true })).toBeVisible();
  await page.keyboard.press('Escape');
  const before = pushes();

  // The push starts 2.5 s after switching sync on; keep typing until it has ended, and a little after.
  await editor(page).click();
  const keys = 'abcdefghijklmnopqrstuvwxyz0123456789';
  let typed = '';
  let afterPush = -1;
  const end = Date.now() + 60_000;
  while (afterPush < 20 && Date.now() < end) {
    const key = keys[typed.length % keys.length];
    await page.keyboard.press(key);
    typed += key;
    if (afterPush >= 0) afterPush += 1;
    else if (pushes() > before) afterPush = 0;
    await page.waitForTimeout(25);
  }
  expect(afterPush, 'the push ended while typing went on').toBeGreaterThanOrEqual(20);
  expect(typed.length).toBeGreaterThan(40);
  // The sync ran in the page's data worker, not on the thread the keys go to.
  expect(workers.some((url) => /\/assets\/dataWorker-[\w-]+\.js$/.test(url))).toBe(true);
  await expect(editor(page)).toContainText(typed);

  // The push carried the whole library.
  const token = (await page.evaluate(() => localStorage.getItem('kesto.accountToken'))) as string;
  const cloud = await service.call('GET', '/account/sync/pull?since=0', { token });
  expect(cloud.body.data.data.messages.length).toBeGreaterThanOrEqual(2500 * 19);
});
