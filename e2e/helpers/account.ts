import { expect, type Page } from '@playwright/test';
import type { TestService } from '../../server/testing.mjs';

/** Signs in through the login dialog with the code the test service logged for the phone (a busy machine may take a while). */
export async function signInThroughDialog(page: Page, service: TestService, phone: string) {
  await page.getByRole('button', { name: '登录', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: '登录' });
  await dialog.getByRole('textbox', { name: '手机号' }).fill(phone);
  service.codes.delete(phone);
  await dialog.getByRole('button', { name: '获取验证码' }).click();
  await expect(dialog.getByText('验证码已发送')).toBeVisible({ timeout: 30_000 });
  await dialog.getByRole('textbox', { name: '验证码' }).fill(await service.codeFor(phone));
  await dialog.getByRole('button', { name: '登录', exact: true }).click();
  await expect(dialog).toBeHidden({ timeout: 30_000 });
}
