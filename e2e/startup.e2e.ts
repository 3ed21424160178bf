import { expect, test } from '@playwright/test';
import { readTables } from './helpers/idb';

test('first start seeds the local database and the library survives a reload', async ({ page }) => {
  await page.goto('/');
  await expect(page).toHaveTitle('墨栈 v0.30.2');
  expect(await page.getAttribute('html', 'lang')).toBe('zh-CN');
  await expect(page.getByRole('button', { name: '新建对话' })).toBeVisible();

  const first = await readTables(page, 'kesto-corpus', [
    'settings',
    'fixedVersions',
    'favorites',
    'conversations',
  ]);
  expect(first.settings).toHaveLength(1);
  const settings = first.settings[0] as Record<string, unknown>;
  expect(settings).toMatchObject({
    id: 'app',
    sendShortcut: 'RightCtrl+Enter',
    enterBehavior: 'divider',
    aiBaseUrl: 'https://api.deepseek.com/v1',
    seededBuiltins: true,
    seededFavorites: true,
  });
  expect((first.fixedVersions as { id: string; order: number }[]).map((f) => [f.id, f.order])).toEqual([
    ['builtin-fixed-deploy', 2000],
    ['builtin-fixed-regular', 1000],
    ['builtin-fixed-save-token', 3000],
  ]);
  expect(first.favorites).toHaveLength(6);
  expect(first.conversations).toHaveLength(0);

  await page.reload();
  await expect(page.getByRole('button', { name: '新建对话' })).toBeVisible();
  const second = await readTables(page, 'kesto-corpus', ['settings', 'fixedVersions', 'favorites']);
  expect(second).toEqual({
    settings: first.settings,
    fixedVersions: first.fixedVersions,
    favorites: first.favorites,
  });
});
