import { expect, type Page, test } from '@playwright/test';
import { type FakeAiService, startFakeAiService } from '../tools/fake-ai/service.mjs';
import { readTables } from './helpers/idb';

const dialog = (page: Page) => page.getByRole('dialog', { name: /设置/ });
const toast = (page: Page, text: string) => page.locator('.toast', { hasText: text });

let fake: FakeAiService;
test.beforeAll(async () => {
  fake = await startFakeAiService();
});
test.afterAll(() => fake.close());

async function openAiSection(page: Page) {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await page.getByRole('button', { name: '设置', exact: true }).click();
  await page.getByRole('navigation', { name: '设置分区' }).getByRole('button', { name: 'AI 服务' }).click();
  await expect(dialog(page).getByText('AI 服务（AI优化）')).toBeVisible();
}

async function storedSettings(page: Page): Promise<Record<string, unknown>> {
  const { settings } = await readTables(page, 'kesto-corpus', ['settings']);
  return settings[0] as Record<string, unknown>;
}

test('AI service: a typed key is tested without leaving its field, verified, and a model change clears the mark', async ({
  page,
}, info) => {
  await openAiSection(page);
  const d = dialog(page);
  await expect(d.getByText('未验证')).toBeVisible();

  await d.getByRole('combobox', { name: 'AI 服务商' }).selectOption('custom');
  const baseUrl = d.getByRole('textbox', { name: 'AI 服务 Base URL' });
  await baseUrl.fill(fake.baseUrl);
  await baseUrl.press('Enter');
  await expect.poll(async () => (await storedSettings(page)).aiBaseUrl).toBe(fake.baseUrl);
  await expect(d.getByText(/填写当前服务商的 API Key 后自动获取。预设列表 · 尚未联网更新/)).toBeVisible();

  const key = d.getByLabel('API Key', { exact: true });
  await key.fill('sk-typed-e2e');
  await d.getByRole('button', { name: '测试', exact: true }).click();

  await expect(toast(page, '连接测试成功，Key 已验证')).toBeVisible();
  await expect(d.getByText('已验证', { exact: true })).toBeVisible();
  const tests = fake.traffic().filter((r) => r.path === '/v1/chat/completions');
  expect(tests.at(-1)?.headers.authorization).toBe('Bearer sk-typed-e2e');
  expect(tests.at(-1)?.body).toMatchObject({ max_tokens: 1, messages: [{ role: 'user', content: 'ping' }] });

  // The key stays on this device: not in the record, and never back in the field in clear.
  const stored = await storedSettings(page);
  expect(JSON.stringify(stored)).not.toContain('sk-typed-e2e');
  expect(stored.aiKeyVerified).toBe(true);
  await expect(key).not.toHaveValue('sk-typed-e2e');
  // With a key the catalogue is fetched, but a plain-HTTP address has none; the status line says why.
  await expect(
    d.getByText(/刷新未成功，使用预设列表或手动输入。请填写不含账号、查询参数或片段的 HTTPS Base URL/),
  ).toBeVisible();
  await page.screenshot({ path: info.outputPath('ai-verified.png') });

  await d.getByRole('combobox', { name: 'AI 模型' }).selectOption('__custom__');
  await d.getByRole('textbox', { name: '自定义模型名' }).fill('fake-retry');
  await expect(d.getByText('未验证')).toBeVisible();
  await expect.poll(async () => (await storedSettings(page)).aiKeyVerified).toBe(false);

  // After a reload the key comes back from protected storage: the test still works.
  await page.reload();
  await page.getByRole('button', { name: '设置', exact: true }).click();
  await page.getByRole('navigation', { name: '设置分区' }).getByRole('button', { name: 'AI 服务' }).click();
  await dialog(page).getByRole('button', { name: '测试', exact: true }).click();
  await expect(toast(page, '连接测试成功，Key 已验证')).toBeVisible();
});

test('AI service: a failed test shows the service message and leaves the key unverified', async ({
  page,
}) => {
  await openAiSection(page);
  const d = dialog(page);
  await d.getByRole('combobox', { name: 'AI 服务商' }).selectOption('custom');
  const baseUrl = d.getByRole('textbox', { name: 'AI 服务 Base URL' });
  await baseUrl.fill(fake.baseUrl);
  await baseUrl.press('Enter');
  await d.getByLabel('API Key', { exact: true }).fill('sk-bad-key');
  await d.getByRole('button', { name: '测试', exact: true }).click();
  await expect(toast(page, '请求失败（HTTP 401）：API Key 无效或已过期')).toBeVisible();
  await expect(d.getByText('未验证')).toBeVisible();
});
