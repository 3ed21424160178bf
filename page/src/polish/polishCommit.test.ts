// @vitest-environment node
// Node's own fetch and AbortSignal for the fake AI service; the library lives in fake-indexeddb.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { type FakeAiService, startFakeAiService } from '../../../tools/fake-ai/service.mjs';
import { CLIPBOARD_REFUSED } from '../host/clipboard';
import { currentDatabase, type Message } from '../store';
import { settle } from '../workbench/testSupport';
import { PARKED_TOAST, SEND_LOCKED_MESSAGE, SENT_TOAST } from './polishCommit';
import {
  FIXED,
  type PolishBench,
  polishBench,
  readyBench,
  SOURCE,
  stubClipboard,
  toastsOf,
} from './polishSession.fixtures';
import { SOURCE_DELETED_MESSAGE, SOURCE_DRAFT_CHANGED_MESSAGE } from './sessionErrors';

const RESULT = '**需求描述：**\n\n修复登录页的报错';
const RESET = '\n'.repeat(8);

let service: FakeAiService;
const unhook: (() => void)[] = [];

beforeAll(async () => {
  service = await startFakeAiService();
});
afterAll(() => service.close());
afterEach(() => {
  for (const off of unhook.splice(0)) off();
  service.reset();
  vi.unstubAllGlobals();
});

/** A ready result that the user edited to RESULT, as the window does before committing. */
async function editedResult(): Promise<PolishBench> {
  const bench = await readyBench(service);
  bench.polish.setPolishedPrompt(RESULT);
  return bench;
}

async function storedMessages(conversationId: string): Promise<string[]> {
  const all = await currentDatabase().messages.where('conversationId').equals(conversationId).sortBy('order');
  return all.map((m) => m.content);
}

async function storedDraft(conversationId: string): Promise<string | undefined> {
  return (await currentDatabase().conversations.get(conversationId))?.draft;
}

/** Makes the next message write of the given content fail inside its transaction. */
function failCreatingMessage(content: string): void {
  const table = currentDatabase().messages;
  const hook = (_key: unknown, message: Message) => {
    if (message.content === content) throw new Error('磁盘已满');
  };
  table.hook('creating', hook);
  unhook.push(() => table.hook('creating').unsubscribe(hook));
}

describe('sending a polish result', () => {
  it('records the original and the polished text in the source conversation and copies result and snapshot', async () => {
    const bench = await editedResult();
    // The selection changes after the polish started: the snapshot of the start still counts.
    await bench.wb.setConversationFixedVersion(bench.source.id, null);
    await bench.wb.selectConversation(bench.other.id);
    bench.wb.setDraft('别处的草稿');

    expect(await bench.polish.sendPolishedPrompt()).toBe(true);

    expect(await storedMessages(bench.source.id)).toEqual([SOURCE, RESULT]);
    expect(bench.clipboard).toEqual([SOURCE, `${RESULT}\n\n${FIXED}`]);
    expect(await storedDraft(bench.source.id)).toBe(RESET);
    const state = bench.wb.getState();
    expect(state.drafts[bench.source.id]).toBe(RESET);
    // The active conversation is another one: its composer and message list stay as they were.
    expect(state.draft).toBe('别处的草稿');
    expect(state.messages).toEqual([]);
    expect(bench.session()).toMatchObject({ actionStatus: 'committed', sendPhase: 'completed', error: null });
    expect(toastsOf(bench.wb)).toContainEqual([SENT_TOAST, 'success']);
    expect(await bench.polish.sendPolishedPrompt()).toBe(false);
  });

  it('a fixed content marked as a template is filled in before anything is sent; given up there, nothing is', async () => {
    const bench = await polishBench(service);
    const fixedId = bench.source.selectedFixedVersionId as string;
    await bench.wb.updateFixedVersion(fixedId, { template: true, content: '语气：{{语气|简洁}}' });
    bench.polish.preparePromptPolish();
    expect(await bench.polish.requestPromptPolish()).toBe(true);
    bench.polish.setPolishedPrompt(RESULT);
    const answers: (string | null)[] = [null, `${RESULT}\n\n语气：正式`];
    const asked: [string, string | undefined][] = [];
    unhook.push(
      bench.wb.hooks.on('finalTextWithFixed', async (text, fixed) => {
        asked.push([text, fixed.content]);
        return answers.shift() ?? null;
      }),
    );

    expect(await bench.polish.sendPolishedPrompt()).toBe(false);
    expect(bench.clipboard).toEqual([]);
    expect(await storedMessages(bench.source.id)).toEqual([]);
    expect(bench.wb.getState().draft).toBe(SOURCE);

    expect(await bench.polish.sendPolishedPrompt()).toBe(true);
    expect(asked).toEqual([
      [RESULT, '语气：{{语气|简洁}}'],
      [RESULT, '语气：{{语气|简洁}}'],
    ]);
    expect(bench.clipboard).toEqual([SOURCE, `${RESULT}\n\n语气：正式`]);
    expect(await storedMessages(bench.source.id)).toEqual([SOURCE, RESULT]);
  });

  it('a failed polished write keeps the recorded original; the retry records only the polished text', async () => {
    const bench = await editedResult();
    failCreatingMessage(RESULT);

    expect(await bench.polish.sendPolishedPrompt()).toBe(false);
    const originalId = bench.session().originalMessageId;
    expect(originalId).not.toBeNull();
    expect(bench.session()).toMatchObject({
      actionStatus: 'idle',
      sendPhase: 'original-sent',
      error: '磁盘已满',
    });
    expect(await storedMessages(bench.source.id)).toEqual([SOURCE]);
    expect(await storedDraft(bench.source.id)).toBe(SOURCE);
    expect(bench.wb.getState().messages.map((m) => m.content)).toEqual([SOURCE]);

    unhook.pop()?.();
    expect(await bench.polish.sendPolishedPrompt()).toBe(true);
    expect(await storedMessages(bench.source.id)).toEqual([SOURCE, RESULT]);
    expect(bench.wb.getState().messages.map((m) => m.content)).toEqual([SOURCE, RESULT]);
    expect(bench.session().originalMessageId).toBe(originalId);
  });

  it('an undo that fails locks the session against a second send', async () => {
    const bench = await editedResult();
    const db = currentDatabase();
    // The user types into the source draft the moment the polished message is stored…
    const onCreate = (_key: unknown, message: Message, tx: { on(e: 'complete', f: () => void): void }) => {
      if (message.content === RESULT) tx.on('complete', () => bench.wb.setDraft('刚改的草稿'));
    };
    // …and taking that message back fails.
    const onDelete = () => {
      throw new Error('无法删除');
    };
    db.messages.hook('creating', onCreate as never);
    db.messages.hook('deleting', onDelete);
    unhook.push(
      () => db.messages.hook('creating').unsubscribe(onCreate as never),
      () => db.messages.hook('deleting').unsubscribe(onDelete),
    );

    expect(await bench.polish.sendPolishedPrompt()).toBe(false);
    expect(bench.session()).toMatchObject({ actionStatus: 'committed', error: SEND_LOCKED_MESSAGE });
    expect(toastsOf(bench.wb)).toContainEqual([SEND_LOCKED_MESSAGE, 'error']);
    expect(await bench.polish.sendPolishedPrompt()).toBe(false);
    expect(await bench.polish.parkPolishedPrompt()).toBe(false);
    expect(await storedMessages(bench.source.id)).toEqual([SOURCE, RESULT]);
  });

  it('a refused clipboard records nothing and says why', async () => {
    const bench = await editedResult();
    stubClipboard(new Error(CLIPBOARD_REFUSED));

    expect(await bench.polish.sendPolishedPrompt()).toBe(false);
    expect(bench.session()).toMatchObject({
      actionStatus: 'idle',
      sendPhase: 'idle',
      error: CLIPBOARD_REFUSED,
    });
    expect(toastsOf(bench.wb)).toContainEqual([CLIPBOARD_REFUSED, 'error']);
    expect(await storedMessages(bench.source.id)).toEqual([]);
  });
});

describe('a changed source blocks the commit without a toast', () => {
  const cases: [string, (bench: PolishBench) => Promise<void>, string][] = [
    ['source draft edited', async (b) => b.wb.setDraft(`${SOURCE}再补一句`), SOURCE_DRAFT_CHANGED_MESSAGE],
    [
      'source conversation deleted',
      async (b) => {
        await b.wb.deleteConversation(b.source.id);
      },
      SOURCE_DELETED_MESSAGE,
    ],
  ];
  it.each(cases)('%s', async (_name, change, message) => {
    for (const commit of ['sendPolishedPrompt', 'parkPolishedPrompt'] as const) {
      const bench = await editedResult();
      await change(bench);
      await settle();
      const toastsBefore = toastsOf(bench.wb);

      expect(await bench.polish[commit]()).toBe(false);
      expect(bench.session()).toMatchObject({ actionStatus: 'idle', error: message });
      expect(toastsOf(bench.wb)).toEqual(toastsBefore);
      expect(bench.clipboard).toEqual([]);
      expect(await currentDatabase().messages.count()).toBe(0);
      expect(await currentDatabase().parkedItems.count()).toBe(0);
    }
  });
});

describe('parking a polish result', () => {
  it('stores an untitled parked draft in the source conversation, resets its draft and leaves the clipboard alone', async () => {
    const bench = await editedResult();

    expect(await bench.polish.parkPolishedPrompt()).toBe(true);

    const parked = await currentDatabase().parkedItems.toArray();
    expect(parked.map((p) => [p.conversationId, p.content, p.title])).toEqual([
      [bench.source.id, RESULT, ''],
    ]);
    expect(await storedDraft(bench.source.id)).toBe(RESET);
    const state = bench.wb.getState();
    expect([state.draft, state.parked.map((p) => p.content)]).toEqual([RESET, [RESULT]]);
    expect(bench.clipboard).toEqual([]);
    expect(bench.session().actionStatus).toBe('committed');
    expect(toastsOf(bench.wb)).toContainEqual([PARKED_TOAST, 'success']);
  });
});
