import { writeClipboard } from '../../host/clipboard';
import type { FixedVersion } from '../../store';
import { messageRepo } from '../../store';
import { composeFinalText, isBlank } from '../compose';
import {
  type ActionContext,
  activeContextHolds,
  bump,
  canAct,
  getState,
  noteContext,
  setState,
  type WorkbenchContext,
} from '../context';
import { freshDraftFields, handOffDraft } from '../draftHandOff';
import type { WorkbenchState } from '../state';
import type { InterfaceActions } from './interface';

export const COPY_FAILED = '复制失败';

export interface MessageActions {
  sendMessage(): Promise<void>;
  copyMessage(messageId: string): Promise<void>;
  backfillMessage(messageId: string): Promise<void>;
  deleteMessage(messageId: string): Promise<void>;
  reorderMessages(messageIds: string[]): Promise<void>;
  toggleStarMessage(messageId: string): Promise<void>;
}

/** What the message actions call on the rest of the store. */
export type MessageActionNeeds = MessageActions &
  Pick<InterfaceActions, 'showToast'> & { setDraft(text: string): void };

/** The fixed content the active conversation has selected; an id that names nothing counts as none. */
export function selectedFixedContent(state: WorkbenchState): FixedVersion | undefined {
  const conversation = state.conversations.find((c) => c.id === state.activeId);
  const selected = conversation?.selectedFixedVersionId;
  if (!selected) return undefined;
  return state.fixedVersions.find((f) => f.id === selected);
}

/** The message of a clipboard failure, in the words the user sees. */
export function clipboardFailureMessage(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message || COPY_FAILED;
}

/**
 * The text and the fixed content as they go to the clipboard. A plugged-in feature may fill the
 * fixed content in first (and the user may give up there: null, nothing may happen).
 */
export function finalTextWithFixed(
  ctx: WorkbenchContext,
  text: string,
  fixed: FixedVersion | undefined,
): string | Promise<string | null> {
  // Without a fill-in the text is ready at once: the clipboard write starts in the same turn.
  const asked = fixed ? ctx.hooks.ask('finalTextWithFixed', text, fixed) : undefined;
  if (asked !== undefined) return asked;
  return composeFinalText(text, fixed?.content ?? '');
}

export function messageActions(ctx: WorkbenchContext<MessageActionNeeds>): MessageActions {
  /** Deleting and reordering share everything but the write itself. */
  async function changeAndReload(write: (noted: ActionContext) => Promise<void>): Promise<void> {
    const noted = noteContext(ctx);
    const activeId = noted.activeId as string;
    await write(noted);
    if (!activeContextHolds(ctx, noted)) return;
    bump(ctx, 'messagesGeneration');
    const messages = await messageRepo.listByConversation(activeId, noted.db);
    if (!activeContextHolds(ctx, noted)) return;
    setState(ctx, { messages });
  }

  async function deleteMessage(messageId: string): Promise<void> {
    const state = getState(ctx);
    if (!canAct(ctx) || state.activeId === null) return;
    if (!state.messages.some((m) => m.id === messageId)) return;
    await changeAndReload((noted) => messageRepo.remove(messageId, noted.db));
  }

  return {
    async sendMessage() {
      const state = getState(ctx);
      const { draft, activeId, settings } = state;
      if (!canAct(ctx) || activeId === null || isBlank(draft)) return;
      await ctx.machinery.recording.once(activeId, async () => {
        const noted = noteContext(ctx);
        const fixed = selectedFixedContent(state);

        try {
          // A fill-in the user cancels ends the send here: nothing copied, recorded or reset.
          const ready = finalTextWithFixed(ctx, draft, fixed);
          const finalText = typeof ready === 'string' ? ready : await ready;
          if (finalText === null || !activeContextHolds(ctx, noted)) return;
          await writeClipboard(finalText);
        } catch (error) {
          ctx.store.showToast(clipboardFailureMessage(error), 'error');
          return;
        }
        // The user may have switched while the clipboard was written: the text is on the
        // clipboard, but it belongs to no conversation any more, so nothing is recorded.
        if (!activeContextHolds(ctx, noted)) return;

        const handed = await handOffDraft(
          ctx,
          { ...noted, activeId },
          {
            table: 'messages',
            record: async () => (await messageRepo.createListed(activeId, draft, noted.db)).messages,
            bottomPadNewlines: settings.bottomPadNewlines,
          },
        );
        // A failed write leaves the draft in the composer; the text is on the clipboard either way.
        if (!handed) return;
        bump(ctx, 'messagesGeneration');
        setState(ctx, { messages: handed.list, ...freshDraftFields(getState(ctx), activeId, handed.fresh) });
        ctx.store.showToast('已合并复制到剪贴板', 'success');
      });
    },

    async copyMessage(messageId) {
      const state = getState(ctx);
      const message = state.messages.find((m) => m.id === messageId);
      if (!message) return;
      // The fixed content selected now, not the one of the time of sending.
      const fixed = selectedFixedContent(state);
      try {
        const ready = finalTextWithFixed(ctx, message.content, fixed);
        const finalText = typeof ready === 'string' ? ready : await ready;
        if (finalText === null) return;
        await writeClipboard(finalText);
      } catch (error) {
        ctx.store.showToast(clipboardFailureMessage(error), 'error');
        return;
      }
      ctx.store.showToast('已复制（含固定内容）', 'success');
    },

    async backfillMessage(messageId) {
      const state = getState(ctx);
      if (!canAct(ctx) || state.activeId === null) return;
      const message = state.messages.find((m) => m.id === messageId);
      if (!message) return;
      ctx.store.setDraft(message.content);
      await ctx.store.deleteMessage(messageId);
    },

    deleteMessage,

    async reorderMessages(messageIds) {
      if (!canAct(ctx) || getState(ctx).activeId === null) return;
      await changeAndReload((noted) => messageRepo.reorder(messageIds, noted.db));
    },

    async toggleStarMessage(messageId) {
      const state = getState(ctx);
      if (!canAct(ctx) || state.activeId === null) return;
      const message = state.messages.find((m) => m.id === messageId);
      if (!message) return;
      const starred = !message.starred;
      const noted = noteContext(ctx);
      await messageRepo.update(messageId, { starred }, noted.db);
      if (!activeContextHolds(ctx, noted)) return;
      bump(ctx, 'messagesGeneration');
      setState(ctx, {
        messages: getState(ctx).messages.map((m) => (m.id === messageId ? { ...m, starred } : m)),
      });
    },
  };
}
