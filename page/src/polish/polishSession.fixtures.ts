import { vi } from 'vitest';
import type { FakeAiService } from '../../../tools/fake-ai/service.mjs';
import { type Conversation, conversationRepo, fixedVersionRepo } from '../store';
import type { WorkbenchStore } from '../workbench';
import { freshWorkbench } from '../workbench/testSupport';
import { createPolishActions, type PolishActions } from './polishActions';
import type { PolishEnv } from './polishContext';
import { createPolishStore, type PolishStore, type PromptPolishSession } from './polishStore';

export const SOURCE = '帮我看看登录页为啥老报错\n';
export const FIXED = '只改必要的代码';

export interface PolishBench {
  wb: WorkbenchStore;
  store: PolishStore;
  env: PolishEnv;
  polish: PolishActions;
  source: Conversation;
  other: Conversation;
  /** The account user id the session sees; tests change it to play a sign-in. */
  account: { userId: string | null };
  /** What reached the asynchronous clipboard, in order. */
  clipboard: string[];
  session(): PromptPolishSession;
}

/** A clipboard that keeps what was written; pass a failure to make every write reject with it. */
export function stubClipboard(failure?: Error): string[] {
  const written: string[] = [];
  const writeText = vi.fn(async (text: string) => {
    if (failure) throw failure;
    written.push(text);
  });
  vi.stubGlobal('navigator', { clipboard: { writeText } });
  return written;
}

/**
 * A loaded workbench pointed at the fake AI service, with the source conversation active, a
 * fixed content selected in it and the given draft in the composer.
 */
export async function polishBench(
  service: FakeAiService,
  model = 'fake-ok',
  draft = SOURCE,
): Promise<PolishBench> {
  const wb = await freshWorkbench();
  const fixed = await fixedVersionRepo.create('规则', FIXED);
  const source = await conversationRepo.create('来源', { selectedFixedVersionId: fixed.id });
  const other = await conversationRepo.create('别处');
  await wb.init();
  await wb.updateSettings({
    aiBaseUrl: service.baseUrl,
    aiModel: model,
    aiApiKey: 'sk-test',
    aiKeyVerified: true,
  });
  await wb.selectConversation(source.id);
  wb.setDraft(draft);
  const account = { userId: null as string | null };
  const store = createPolishStore();
  const { env, actions } = createPolishActions(wb, store, () => account.userId);
  const clipboard = stubClipboard();
  return {
    wb,
    store,
    env,
    polish: actions,
    source,
    other,
    account,
    clipboard,
    session: () => {
      const session = store.getState().promptPolishSession;
      if (!session) throw new Error('no polish session');
      return session;
    },
  };
}

/** A bench whose result is ready: the polish of the draft has come back from the fake service. */
export async function readyBench(service: FakeAiService, draft = SOURCE): Promise<PolishBench> {
  const bench = await polishBench(service, 'fake-ok', draft);
  bench.polish.preparePromptPolish();
  if (!(await bench.polish.requestPromptPolish())) throw new Error('polish failed');
  return bench;
}

export function toastsOf(wb: WorkbenchStore): [string, string][] {
  return wb.getState().toasts.map((t) => [t.message, t.type]);
}
