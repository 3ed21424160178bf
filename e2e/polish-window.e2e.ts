import { expect, type Page, test } from '@playwright/test';
import { type FakeAiService, startFakeAiService } from '../tools/fake-ai/service.mjs';
import { seedVerifiedAi } from './helpers/aiSettings';
import { readTables } from './helpers/idb';

const DRAFT_WORDS = '登录页老报错帮我看看';

let ai: FakeAiService;

test.beforeAll(async () => {
  ai = await startFakeAiService({ slowMs: 800 });
});
test.afterAll(() => ai.close());

test.beforeEach(async ({ context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
});

const composer = (page: Page) => page.locator('.composer .cm-content');
const polishWindow = (page: Page) => page.getByRole('dialog', { name: 'AI 润色' });
const resultEditor = (page: Page) => page.getByRole('textbox', { name: '润色结果' });

interface Stored {
  conversations: { id: string; draft: string; selectedFixedVersionId: string | null }[];
  fixedVersions: { id: string; content: string }[];
  messages: { conversationId: string; content: string; order: number }[];
  parkedItems: { conversationId: string; content: string; title: string }[];
}

async function stored(page: Page): Promise<Stored> {
  return (await readTables(page, 'kesto-corpus', [
    'conversations',
    'fixedVersions',
    'messages',
    'parkedItems',
  ])) as unknown as Stored;
}

/** A conversation whose draft is the starter seed with the words typed after "1. ". */
async function conversationWithDraft(page: Page, model: string): Promise<string> {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(composer(page)).toBeVisible();
  await seedVerifiedAi(page, ai.baseUrl, model);
  await composer(page).click();
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('End');
  await page.keyboard.type(DRAFT_WORDS);
  const draft = `1. ${DRAFT_WORDS}${'\n'.repeat(8)}`;
  await expect.poll(async () => (await stored(page)).conversations[0]?.draft).toBe(draft);
  return draft;
}

/** Records every value the window's progress bar shows, from now on. */
async function watchProgress(page: Page): Promise<() => Promise<number[]>> {
  await page.evaluate(() => {
    const seen: number[] = [];
    (window as unknown as { progressSeen: number[] }).progressSeen = seen;
    const note = () => {
      const bar = document.querySelector('[role="progressbar"][aria-label="AI 润色阶段进度"]');
      const value = Number(bar?.getAttribute('aria-valuenow'));
      if (bar && seen.at(-1) !== value) seen.push(value);
    };
    new MutationObserver(note).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['aria-valuenow'],
    });
  });
  return () => page.evaluate(() => (window as unknown as { progressSeen: number[] }).progressSeen);
}

test('AI优化 shows the rising stages; the edited result is sent as the second message with the fixed content copied', async ({
  page,
}) => {
  const draft = await conversationWithDraft(page, 'fake-slow');
  const progress = await watchProgress(page);

  await page.getByRole('button', { name: 'AI优化' }).click();
  const bar = polishWindow(page).getByRole('progressbar', { name: 'AI 润色阶段进度' });
  await expect(bar).toHaveAttribute('aria-valuenow', '20');
  await expect(bar).toHaveAttribute('aria-valuetext', '请求已发出，等待 AI 返回（20%）');
  await expect(resultEditor(page)).toBeVisible();
  const shown = await progress();
  expect(shown[0]).toBe(20);
  expect(shown).toEqual([...shown].sort((a, b) => a - b));

  const result = `**需求描述：**\n\n${draft.trim()}`;
  await expect(resultEditor(page)).toHaveText(/需求描述/);
  await resultEditor(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('，并补上回归测试');
  const edited = `${result}，并补上回归测试`;
  await polishWindow(page).getByRole('button', { name: '发送', exact: true }).click();

  await expect(polishWindow(page)).toHaveCount(0);
  await expect(page.locator('.toast', { hasText: '已发送原文与润色结果并复制到剪贴板' })).toBeVisible();
  const after = await stored(page);
  const conversation = after.conversations[0];
  expect(after.messages.sort((a, b) => a.order - b.order).map((m) => m.content)).toEqual([draft, edited]);
  expect(conversation.draft).toBe('\n'.repeat(8));
  const fixed = after.fixedVersions.find((f) => f.id === conversation.selectedFixedVersionId);
  expect(fixed?.content.trim()).not.toBe('');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(`${edited}\n\n${fixed?.content}`);
});

test('a parked result becomes an untitled parked draft and the clipboard stays untouched', async ({
  page,
}) => {
  const draft = await conversationWithDraft(page, 'fake-ok');
  await page.evaluate(() => navigator.clipboard.writeText('之前的剪贴板'));

  await page.getByRole('button', { name: 'AI优化' }).click();
  await expect(resultEditor(page)).toBeVisible();
  await polishWindow(page).getByRole('button', { name: '挂起', exact: true }).click();

  await expect(page.locator('.toast', { hasText: '挂起成功' })).toBeVisible();
  const after = await stored(page);
  expect(after.parkedItems.map((p) => [p.content, p.title])).toEqual([
    [`**需求描述：**\n\n${draft.trim()}`, ''],
  ]);
  expect(after.messages).toEqual([]);
  expect(after.conversations[0].draft).toBe('\n'.repeat(8));
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('之前的剪贴板');
});

test('minimised, the pill follows the request and then reports the finished result', async ({ page }) => {
  await conversationWithDraft(page, 'fake-slow');
  await page.getByRole('button', { name: 'AI优化' }).click();
  await polishWindow(page).getByRole('button', { name: '最小化 AI 润色窗口' }).click();

  const pill = page.getByRole('button', { name: '恢复 AI 润色窗口' });
  await expect(pill).toContainText('AI润色中 20%');
  await expect(polishWindow(page)).toHaveCount(0);
  await expect(pill).toContainText('AI润色已完成');
  await pill.click();
  await expect(resultEditor(page)).toBeVisible();
  await expect(pill).toHaveCount(0);
});

test('on a 1000 × 700 viewport the window opens at 920 × 630, maximises over the margins and restores', async ({
  page,
}) => {
  await page.setViewportSize({ width: 1000, height: 700 });
  await conversationWithDraft(page, 'fake-ok');
  await page.getByRole('button', { name: 'AI优化' }).click();
  await expect(resultEditor(page)).toBeVisible();

  expect(await polishWindow(page).boundingBox()).toEqual({ x: 40, y: 35, width: 920, height: 630 });
  await polishWindow(page).getByRole('button', { name: '最大化 AI 润色窗口' }).click();
  expect(await polishWindow(page).boundingBox()).toEqual({ x: 16, y: 16, width: 968, height: 668 });
  await polishWindow(page).getByRole('button', { name: '恢复 AI 润色窗口大小' }).click();
  expect(await polishWindow(page).boundingBox()).toEqual({ x: 40, y: 35, width: 920, height: 630 });

  // Narrower than 768 px: no frame and nothing to maximise; the dialog's own workspace size applies.
  await page.setViewportSize({ width: 700, height: 700 });
  await expect(polishWindow(page).getByRole('button', { name: '最大化 AI 润色窗口' })).toHaveCount(0);
  const narrow = await polishWindow(page).boundingBox();
  expect([narrow?.width, narrow?.height]).toEqual([644, 630]);
});

test('an edited result asks before closing and stays; with a changed draft the old result is offered and cannot be committed', async ({
  page,
}) => {
  await conversationWithDraft(page, 'fake-ok');
  await page.getByRole('button', { name: 'AI优化' }).click();
  await expect(resultEditor(page)).toBeVisible();
  await resultEditor(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('（已改）');

  await page.keyboard.press('Escape');
  const confirm = page.getByRole('alertdialog', { name: '关闭润色结果？' });
  await expect(confirm).toContainText('编辑结果尚未发送或挂起。关闭后内容仍会保留，下次可继续处理。');
  await confirm.getByRole('button', { name: '仍然关闭' }).click();
  await expect(polishWindow(page)).toHaveCount(0);

  // The draft is unchanged: "AI优化" brings the edited result back without a new request.
  const requests = ai.traffic().length;
  await page.getByRole('button', { name: 'AI优化' }).click();
  await expect(resultEditor(page)).toContainText('（已改）');
  expect(ai.traffic()).toHaveLength(requests);
  await polishWindow(page).getByRole('button', { name: '关闭' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: '仍然关闭' }).click();

  await composer(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('再补一句');
  await page.getByRole('button', { name: 'AI优化' }).click();
  const offer = page.getByRole('dialog', { name: '有未采用的润色结果' });
  await expect(offer).toContainText(
    '对话“新对话”的旧润色结果尚未采用，仍为你保留。 你现在要润色的是“新对话”的当前草稿。',
  );
  await offer.getByRole('button', { name: '继续旧结果' }).click();

  await expect(polishWindow(page)).toContainText(
    '对话“新对话”的草稿已更新，旧润色结果仍保留。为保护新草稿，已暂停发送和挂起；可复制旧结果，或重新润色当前草稿。',
  );
  await expect(polishWindow(page).getByRole('button', { name: '发送', exact: true })).toBeDisabled();
  await expect(polishWindow(page).getByRole('button', { name: '挂起', exact: true })).toBeDisabled();
  await expect(polishWindow(page).getByRole('button', { name: '润色当前草稿' })).toBeEnabled();
});
