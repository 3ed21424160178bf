import { expect, type Page } from '@playwright/test';

/** The composer's editable text. */
export const editor = (page: Page) => page.locator('.cm-content');

/** Opens a new conversation from the empty state or with 新建, once the library has loaded (a busy machine may take a while). */
export async function newConversation(page: Page) {
  const fromEmptyState = page.locator('.empty-state-create');
  const create = page.getByRole('button', { name: '新建', exact: true });
  await expect(fromEmptyState.or(create)).toBeVisible({ timeout: 30_000 });
  if (await fromEmptyState.isVisible()) await fromEmptyState.click();
  else await create.click();
  await expect(editor(page)).toBeVisible({ timeout: 30_000 });
}
