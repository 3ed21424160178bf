import { expect, type Page, test } from '@playwright/test';
import { readTables } from './helpers/idb';

const dialog = (page: Page) => page.getByRole('dialog', { name: /设置/ });
const nav = (page: Page) => page.getByRole('navigation', { name: '设置分区' });
const toast = (page: Page, text: string) => page.locator('.toast', { hasText: text });

async function storedSettings(page: Page): Promise<Record<string, unknown>> {
  const { settings } = await readTables(page, 'kesto-corpus', ['settings']);
  return settings[0] as Record<string, unknown>;
}

/** Waits for the running fades (not endless animations) so a screenshot shows the final frame. */
async function settleAnimations(page: Page) {
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getTiming().iterations !== Number.POSITIVE_INFINITY)
        // A fade that gets cancelled (replaced by another) has settled too.
        .map((a) => a.finished.catch(() => undefined)),
    ),
  );
}

async function openSettings(page: Page) {
  await page.getByRole('button', { name: '设置', exact: true }).click();
  await expect(dialog(page)).toBeVisible();
}

async function showSection(page: Page, label: string) {
  await nav(page).getByRole('button', { name: label }).click();
  await expect(nav(page).getByRole('button', { name: label })).toHaveAttribute('aria-current', 'page');
}

test('settings: sections, font size, shortcut recording, layout reset, restoring an archived conversation', async ({
  page,
}, info) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(page.locator('.cm-content')).toBeVisible();

  await openSettings(page);
  await expect(nav(page).getByRole('button', { name: '编辑器外观' })).toHaveAttribute('aria-current', 'page');
  for (const label of ['编辑器外观', '布局', '快捷键', 'AI 服务', '已归档对话', '数据备份']) {
    await showSection(page, label);
    await page.screenshot({ path: info.outputPath(`section-${label}.png`) });
  }

  // Font size: four steps up with the keyboard, and the composer behind follows.
  await showSection(page, '编辑器外观');
  const slider = dialog(page).getByRole('slider', { name: '编辑框字体大小' });
  await slider.focus();
  for (let i = 0; i < 5; i++) await slider.press('ArrowRight');
  await expect(dialog(page).getByText('30px')).toBeVisible();
  await expect(page.locator('.cm-content')).toHaveCSS('font-size', '30px');
  await expect.poll(async () => (await storedSettings(page)).editorFontSize).toBe(30);

  // A custom text colour marks the field "当前" and no swatch.
  await dialog(page).getByLabel('自定义字体颜色').fill('#123456');
  await expect(dialog(page).getByText('当前', { exact: true })).toBeVisible();
  await expect(dialog(page).locator('.settings-swatch--current')).toHaveCount(1); // the Markdown row only
  await page.screenshot({ path: info.outputPath('appearance-custom.png') });

  // Shortcuts: a clash is refused with its toast and recording goes on; Escape leaves the dialog open.
  await showSection(page, '快捷键');
  const send = dialog(page).getByLabel('录制「发送」快捷键');
  await send.click();
  await expect(send).toHaveValue('按下组合键…');
  await page.keyboard.press('Alt+Enter');
  await expect(toast(page, '快捷键与「挂起」冲突')).toBeVisible();
  await expect(send).toHaveValue('按下组合键…');
  await page.screenshot({ path: info.outputPath('shortcut-conflict.png') });
  await page.keyboard.press('Control+Shift+K');
  await expect(send).toHaveValue('左Ctrl+Shift+K');
  await expect.poll(async () => (await storedSettings(page)).sendShortcut).toBe('LeftCtrl+Shift+K');

  const park = dialog(page).getByLabel('录制「挂起」快捷键');
  await park.click();
  await page.keyboard.press('Escape');
  await expect(dialog(page)).toBeVisible();
  await expect(park).toHaveValue('Alt+Enter');

  // Layout reset: the layout fields and shortcuts return, the switches stay as they are.
  await showSection(page, '布局');
  await dialog(page).getByRole('switch', { name: '显示按钮行' }).click();
  await expect(dialog(page).getByRole('switch', { name: '显示按钮行' })).toHaveAttribute(
    'aria-checked',
    'false',
  );
  await dialog(page).getByRole('button', { name: '恢复默认' }).click();
  const confirm = page.getByRole('alertdialog', { name: '恢复默认' });
  await expect(confirm).toBeVisible();
  await settleAnimations(page);
  await page.screenshot({ path: info.outputPath('layout-reset-confirm.png') });
  await confirm.getByRole('button', { name: '确定重置' }).click();
  await expect(toast(page, '已恢复默认')).toBeVisible();
  await expect(confirm).toHaveCount(0);
  await expect
    .poll(async () => {
      const s = await storedSettings(page);
      return [s.editorFontSize, s.editorTextColor, s.sendShortcut, s.showActionRow];
    })
    .toEqual([25, '#4a5568', 'RightCtrl+Enter', false]);
  await expect(page.locator('.cm-content')).toHaveCSS('font-size', '25px');

  // Closing and reopening keeps the section.
  await page.keyboard.press('Escape');
  await expect(dialog(page)).toHaveCount(0);
  await openSettings(page);
  await expect(nav(page).getByRole('button', { name: '布局' })).toHaveAttribute('aria-current', 'page');
  await page.keyboard.press('Escape');

  // Archive one of two conversations, then bring it back from the settings.
  await page.getByRole('button', { name: '新建', exact: true }).click();
  await expect
    .poll(async () => (await readTables(page, 'kesto-corpus', ['conversations'])).conversations.length)
    .toBe(2);
  const rowMenus = page.getByRole('button', { name: '更多操作' });
  await expect(rowMenus).toHaveCount(2);
  await rowMenus.first().click();
  await page.getByRole('menuitem', { name: '归档' }).click();
  await expect(toast(page, '已归档，可在设置中恢复')).toBeVisible();
  await expect(rowMenus).toHaveCount(1);
  await openSettings(page);
  await showSection(page, '已归档对话');
  const restore = dialog(page).getByRole('button', { name: '恢复', exact: true });
  await expect(restore).toHaveCount(1);
  await page.screenshot({ path: info.outputPath('archived-one.png') });
  await restore.click();
  await expect(toast(page, '已恢复对话')).toBeVisible();
  await expect(dialog(page).getByText('暂无已归档对话')).toBeVisible();
  await expect(rowMenus).toHaveCount(2);
  const { conversations } = await readTables(page, 'kesto-corpus', ['conversations']);
  expect((conversations as { archived?: boolean }[]).every((c) => !c.archived)).toBe(true);
});
