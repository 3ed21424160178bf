import { writeClipboard } from '../host/clipboard';
import { conversationRepo, currentDatabase, messageRepo, parkedRepo, writeTogether } from '../store';
import { composeFinalText, draftOf } from '../workbench';
import {
  checkContext,
  checkSource,
  checkStoredSource,
  currentSession,
  type PolishContext,
  type PolishEnv,
  patchSession,
} from './polishContext';
import type { PromptPolishSession } from './polishStore';
import { CONTEXT_CHANGED_MESSAGE, isSourceError, messageOf } from './sessionErrors';

export const RESULT_EMPTY_MESSAGE = '润色结果不能为空';
export const SEND_FAILED_MESSAGE = '发送润色结果失败';
export const SEND_LOCKED_MESSAGE = '发送状态无法确认，已锁定重复提交';
export const PARK_FAILED_MESSAGE = '挂起润色结果失败';
export const PARK_LOCKED_MESSAGE = '挂起状态无法确认，已锁定重复提交';
export const SENT_TOAST = '已发送原文与润色结果并复制到剪贴板';
export const PARKED_TOAST = '挂起成功';

export interface PolishCommitActions {
  sendPolishedPrompt(): Promise<boolean>;
  parkPolishedPrompt(): Promise<boolean>;
}

/** A ready, idle session with a result, and the context of its own request. */
function committable(
  env: PolishEnv,
): { session: PromptPolishSession; context: PolishContext; result: string } | null {
  const session = currentSession(env);
  const context = env.runtime.current;
  if (!session || !context || context.requestId !== session.requestId) return null;
  if (session.status !== 'ready' || session.actionStatus !== 'idle' || session.result === null) return null;
  return { session, context, result: session.result };
}

/**
 * What the source conversation's draft goes back to when a half-done commit is undone: the draft
 * on screen while the database and account are still the context's, else the polished text.
 */
function draftToRestore(env: PolishEnv, context: PolishContext): string {
  const state = env.workbench.getState();
  const same =
    currentDatabase() === context.database &&
    state.dbEpoch === context.dbEpoch &&
    env.accountUserId() === context.accountUserId;
  if (!same) return context.sourceText;
  return draftOf(state, context.conversationId) ?? context.sourceText;
}

/**
 * Writes the committed record and puts the source draft back to its reset value in one
 * transaction, checking the context and the source before and after each step.
 */
function recordWithDraftReset<T>(
  env: PolishEnv,
  context: PolishContext,
  table: 'messages' | 'parkedItems',
  create: () => Promise<T>,
): Promise<T> {
  const { database: db, conversationId } = context;
  return writeTogether(db, [table, 'conversations'], async () => {
    checkContext(env, context);
    const created = await create();
    await checkStoredSource(env, context);
    checkSource(env, context);
    await conversationRepo.saveDraft(conversationId, context.resetDraftValue, db);
    checkContext(env, context);
    return created;
  });
}

/** Reads a list for the screen, only while the context and the source still hold. */
async function readWhileCurrent<T>(
  env: PolishEnv,
  context: PolishContext,
  read: () => Promise<T>,
): Promise<T> {
  checkContext(env, context);
  checkSource(env, context);
  const list = await read();
  checkContext(env, context);
  checkSource(env, context);
  return list;
}

/** Commits a ready polish result into its source conversation, by sending or by parking. */
export function polishCommitActions(env: PolishEnv): PolishCommitActions {
  const { workbench } = env;

  return {
    async sendPolishedPrompt() {
      const found = committable(env);
      if (!found) return false;
      const { session, context, result } = found;
      const { requestId } = session;
      const db = context.database;
      const conversationId = context.conversationId;
      try {
        checkContext(env, context);
      } catch {
        patchSession(env, requestId, { error: CONTEXT_CHANGED_MESSAGE });
        workbench.showToast(CONTEXT_CHANGED_MESSAGE, 'error');
        return false;
      }
      if (result.trim() === '') {
        patchSession(env, requestId, { error: RESULT_EMPTY_MESSAGE });
        return false;
      }
      // A fixed content marked as a template is filled in before anything is sent, so the send
      // stays one action: given up in the form, nothing is sent or recorded.
      let clipboardText = composeFinalText(result, context.fixedContentSnapshot);
      const filling = context.fixedTemplateSnapshot
        ? workbench.hooks.ask('finalTextWithFixed', result, context.fixedTemplateSnapshot)
        : undefined;
      if (filling !== undefined) {
        const filled = await filling;
        if (filled === null) return false;
        clipboardText = filled;
      }

      let original = session.originalMessageId;
      let unconfirmedOriginal: string | null = null;
      let polished: string | null = null;
      patchSession(env, requestId, {
        actionStatus: 'sending',
        sendPhase: original ? 'sending-polished' : 'sending-original',
        error: null,
      });

      try {
        await workbench.flushDraftSave();
        await checkStoredSource(env, context);

        if (!original) {
          await writeClipboard(context.sourceText);
          await checkStoredSource(env, context);
          const message = await writeTogether(db, ['messages'], async () => {
            checkContext(env, context);
            const created = await messageRepo.create(conversationId, context.sourceText, db);
            checkContext(env, context);
            return created;
          });
          unconfirmedOriginal = message.id;
          await checkStoredSource(env, context);
          original = message.id;
          unconfirmedOriginal = null;
          workbench.showRecordedMessage(conversationId, message);
          patchSession(env, requestId, { originalMessageId: original, sendPhase: 'original-sent' });
        }

        await checkStoredSource(env, context);
        patchSession(env, requestId, { originalMessageId: original, sendPhase: 'sending-polished' });
        await writeClipboard(clipboardText);
        await checkStoredSource(env, context);

        const message = await recordWithDraftReset(env, context, 'messages', () =>
          messageRepo.create(conversationId, result, db),
        );
        polished = message.id;

        const messages = await readWhileCurrent(env, context, () =>
          messageRepo.listByConversation(conversationId, db),
        );

        workbench.completeDraftHandOff({ db, conversationId, fresh: context.resetDraftValue, messages });
        patchSession(env, requestId, {
          result,
          status: 'ready',
          actionStatus: 'committed',
          sendPhase: 'completed',
          originalMessageId: original,
          error: null,
        });
        workbench.showToast(SENT_TOAST, 'success');
        return true;
      } catch (error) {
        workbench.forgetDraftSaveFailure();
        let uncertain = false;
        if (polished) {
          const restore = draftToRestore(env, context);
          const taken = polished;
          try {
            await writeTogether(db, ['messages', 'conversations'], async () => {
              await messageRepo.purge(taken, db);
              await conversationRepo.saveDraft(conversationId, restore, db);
            });
          } catch {
            uncertain = true;
          }
        }
        if (unconfirmedOriginal) {
          const taken = unconfirmedOriginal;
          try {
            await writeTogether(db, ['messages', 'conversations'], () => messageRepo.purge(taken, db));
          } catch {
            // It may still be stored: count it as sent so that a retry never records it twice.
            uncertain = true;
            original = taken;
          }
        }
        if (currentSession(env)?.requestId === requestId) {
          const message = uncertain ? SEND_LOCKED_MESSAGE : messageOf(error, SEND_FAILED_MESSAGE);
          patchSession(env, requestId, {
            status: 'ready',
            result,
            actionStatus: uncertain ? 'committed' : 'idle',
            sendPhase: original ? 'original-sent' : 'idle',
            originalMessageId: original,
            error: message,
          });
          if (uncertain || !isSourceError(error)) workbench.showToast(message, 'error');
        }
        return false;
      }
    },

    async parkPolishedPrompt() {
      const found = committable(env);
      if (!found) return false;
      const { session, context, result } = found;
      const { requestId } = session;
      const db = context.database;
      const conversationId = context.conversationId;
      try {
        checkContext(env, context);
      } catch {
        return false;
      }
      if (result.trim() === '') {
        patchSession(env, requestId, { error: RESULT_EMPTY_MESSAGE });
        return false;
      }

      let parkedId: string | null = null;
      patchSession(env, requestId, { actionStatus: 'parking', error: null });
      try {
        await workbench.flushDraftSave();
        await checkStoredSource(env, context);

        const item = await recordWithDraftReset(env, context, 'parkedItems', () =>
          parkedRepo.create(conversationId, result, '', db),
        );
        parkedId = item.id;

        const parked = await readWhileCurrent(env, context, () =>
          parkedRepo.listByConversation(conversationId, db),
        );

        workbench.completeDraftHandOff({ db, conversationId, fresh: context.resetDraftValue, parked });
        patchSession(env, requestId, { result, status: 'ready', actionStatus: 'committed', error: null });
        workbench.showToast(PARKED_TOAST, 'success');
        return true;
      } catch (error) {
        workbench.forgetDraftSaveFailure();
        let uncertain = false;
        if (parkedId) {
          const restore = draftToRestore(env, context);
          const taken = parkedId;
          try {
            await writeTogether(db, ['parkedItems', 'conversations'], async () => {
              await parkedRepo.purge(taken, db);
              await conversationRepo.saveDraft(conversationId, restore, db);
            });
          } catch {
            uncertain = true;
          }
        }
        if (currentSession(env)?.requestId === requestId) {
          const message = uncertain ? PARK_LOCKED_MESSAGE : messageOf(error, PARK_FAILED_MESSAGE);
          patchSession(env, requestId, {
            status: 'ready',
            result,
            actionStatus: uncertain ? 'committed' : 'idle',
            error: message,
          });
          if (uncertain || !isSourceError(error)) workbench.showToast(message, 'error');
        }
        return false;
      }
    },
  };
}
