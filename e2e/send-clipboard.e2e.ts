import { expect, test } from '@playwright/test';
import { harnessUrl, openHarness } from './helpers/harness';
import { readTables } from './helpers/idb';

const DRAFT = '1. 修复登录页的报错\n\n把堆栈贴在下面';

test('sending puts draft and fixed content on the real clipboard and stores the draft alone', async ({
  page,
  context,
}) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: harnessUrl });
  await openHarness(page);

  const sent = await page.evaluate(async (draft) => {
    const { workbench } = window.kestoHarness;
    await workbench.init();
    await workbench.createConversation('剪贴板');
    const state = workbench.getState();
    const conversationId = state.activeId as string;
    const fixed = state.fixedVersions.find((f) => f.content.trim() !== '');
    if (!fixed) throw new Error('no fixed content with text');
    await workbench.setConversationFixedVersion(conversationId, fixed.id);
    workbench.setDraft(draft);
    await workbench.sendMessage();
    const after = workbench.getState();
    return {
      conversationId,
      fixedContent: fixed.content,
      toasts: after.toasts.map((t) => t.message),
      draftAfter: after.draft,
    };
  }, DRAFT);

  expect(sent.toasts).toContain('已合并复制到剪贴板');
  expect(sent.draftAfter).toBe('\n'.repeat(8));

  const clipboard = await page.evaluate(() => navigator.clipboard.readText());
  expect(clipboard).toBe(`${DRAFT}\n\n${sent.fixedContent}`);

  const tables = await readTables(page, 'kesto-corpus', ['messages', 'conversations']);
  const messages = tables.messages as { conversationId: string; content: string }[];
  expect(messages.map((m) => [m.conversationId, m.content])).toEqual([[sent.conversationId, DRAFT]]);
  const conversation = (tables.conversations as { id: string; draft: string }[]).find(
    (c) => c.id === sent.conversationId,
  );
  expect(conversation?.draft).toBe('\n'.repeat(8));
});

test('the send shortcut pressed twice within 10 ms records one message and writes the clipboard once', async ({
  page,
  context,
}) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  const editor = page.locator('.composer .cm-content');
  await editor.click();
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.type('只发一次');

  await page.keyboard.down('ControlRight');
  const gap = await page.evaluate(() => {
    const clipboard = navigator.clipboard;
    const write = clipboard.writeText.bind(clipboard);
    const w = window as unknown as { clipboardWrites: string[] };
    w.clipboardWrites = [];
    clipboard.writeText = (text: string) => {
      w.clipboardWrites.push(text);
      return write(text);
    };
    const target = document.querySelector('.composer .cm-content') as HTMLElement;
    // Two presses stamped a moment apart, as a key repeat or a quick double press arrives.
    const [first, second] = [0, 1].map(
      () =>
        new KeyboardEvent('keydown', {
          key: 'Enter',
          code: 'Enter',
          ctrlKey: true,
          bubbles: true,
          cancelable: true,
        }),
    );
    target.dispatchEvent(first);
    target.dispatchEvent(second);
    return second.timeStamp - first.timeStamp;
  });
  await page.keyboard.up('ControlRight');
  expect(gap).toBeLessThan(10);

  await expect(page.locator('.toast', { hasText: '已合并复制到剪贴板' })).toHaveCount(1);
  const stored = await readTables(page, 'kesto-corpus', ['messages']);
  expect((stored.messages as { content: string }[]).map((m) => m.content.trimEnd())).toEqual(['只发一次']);
  expect(
    await page.evaluate(() => (window as unknown as { clipboardWrites: string[] }).clipboardWrites),
  ).toHaveLength(1);
});
