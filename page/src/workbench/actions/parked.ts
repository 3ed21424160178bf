import { writeClipboard } from '../../host/clipboard';
import type { Message, ParkedItem } from '../../store';
import { currentDatabase, messageRepo, parkedRepo } from '../../store';
import { appendToDraft } from '../appendToDraft';
import { isBlank } from '../compose';
import {
  type ActionContext,
  activeContextHolds,
  bump,
  canAct,
  contextHolds,
  getState,
  noteContext,
  setState,
  type WorkbenchContext,
} from '../context';
import { freshDraftFields, handOffDraft } from '../draftHandOff';
import type { InterfaceActions } from './interface';
import { clipboardFailureMessage, finalTextWithFixed, selectedFixedContent } from './messages';

export const PARKED_ACCOUNT_SWITCHED = '账号已切换，请重新打开新增';
export const PARKED_CONVERSATION_SWITCHED = '当前对话已切换，请重新确认后创建';
export const PARKED_CONTENT_EMPTY = '正文不能为空';
export const PARKED_EDIT_SWITCHED = '当前对话已切换，请重新打开编辑';

/** What the "新增挂起" dialog noted when it opened, and what the user typed. */
export interface CreateParkedInput {
  conversationId: string;
  dbEpoch: number;
  title: string;
  content: string;
}

/** What the "编辑挂起" dialog noted when it opened, and the title typed. */
export interface EditParkedOptions {
  title: string;
  conversationId: string;
  dbEpoch: number;
}

export interface ParkedActions {
  createParked(input: CreateParkedInput): Promise<void>;
  parkDraft(): Promise<void>;
  backfillParked(parkedId: string): Promise<void>;
  editParked(parkedId: string, content: string, options: EditParkedOptions): Promise<void>;
  deleteParked(parkedId: string): Promise<void>;
  togglePinParked(parkedId: string): Promise<void>;
  reorderParked(parkedIds: string[]): Promise<void>;
  convertParkedToSend(parkedId: string): Promise<void>;
}

/** What the parked actions call on the rest of the store. */
export type ParkedActionNeeds = Pick<InterfaceActions, 'showToast'> & { setDraft(text: string): void };

export function parkedActions(ctx: WorkbenchContext<ParkedActionNeeds>): ParkedActions {
  /** The parked refresh: every action that changed a parked item ends by reading the list again. */
  async function refreshParked(
    conversationId: string,
    db: ActionContext['db'],
    stillApplies: () => boolean,
  ): Promise<void> {
    bump(ctx, 'parkedGeneration');
    const parked = await parkedRepo.listByConversation(conversationId, db);
    if (!stillApplies()) return;
    setState(ctx, { parked });
  }

  /** Runs a write on the active conversation's parked items, then the context check and the refresh. */
  async function changeActive(write: (noted: ActionContext) => Promise<void>): Promise<void> {
    const noted = noteContext(ctx);
    await write(noted);
    if (!activeContextHolds(ctx, noted)) return;
    await refreshParked(noted.activeId as string, noted.db, () => activeContextHolds(ctx, noted));
  }

  function findParked(parkedId: string): ParkedItem | undefined {
    return getState(ctx).parked.find((p) => p.id === parkedId);
  }

  /** Ready, no switch under way and a conversation active. */
  function canActOnActive(): boolean {
    return canAct(ctx) && getState(ctx).activeId !== null;
  }

  return {
    async createParked({ conversationId, dbEpoch, title, content }) {
      const state = getState(ctx);
      if (!canAct(ctx) || state.dbEpoch !== dbEpoch) throw new Error(PARKED_ACCOUNT_SWITCHED);
      if (state.activeId !== conversationId) throw new Error(PARKED_CONVERSATION_SWITCHED);
      if (content.trim() === '') throw new Error(PARKED_CONTENT_EMPTY);
      const noted: ActionContext = { dbEpoch, db: currentDatabase(), activeId: conversationId };
      // Fails with its own message when the conversation was deleted meanwhile.
      await parkedRepo.create(conversationId, content, title.trim(), noted.db);
      if (!contextHolds(ctx, noted)) return;
      await refreshParked(conversationId, noted.db, () => activeContextHolds(ctx, noted));
    },

    async parkDraft() {
      const { draft, activeId, settings } = getState(ctx);
      if (!canAct(ctx) || activeId === null || isBlank(draft)) return;
      await ctx.machinery.recording.once(activeId, async () => {
        const noted = noteContext(ctx);
        const handed = await handOffDraft(
          ctx,
          { ...noted, activeId },
          {
            table: 'parkedItems',
            record: async () => (await parkedRepo.createListed(activeId, draft, '', noted.db)).parked,
            bottomPadNewlines: settings.bottomPadNewlines,
          },
        );
        // A failed write leaves the draft in the composer; the user can park it again.
        if (!handed) return;
        bump(ctx, 'parkedGeneration');
        setState(ctx, { parked: handed.list, ...freshDraftFields(getState(ctx), activeId, handed.fresh) });
        ctx.store.showToast('挂起成功', 'success');
      });
    },

    async backfillParked(parkedId) {
      if (!canActOnActive()) return;
      const item = findParked(parkedId);
      if (!item) return;
      const noted = noteContext(ctx);
      ctx.store.setDraft(appendToDraft(getState(ctx).draft, item.content));
      await parkedRepo.remove(parkedId, noted.db);
      if (!activeContextHolds(ctx, noted)) return;
      await refreshParked(noted.activeId as string, noted.db, () => activeContextHolds(ctx, noted));
    },

    async editParked(parkedId, content, { title, conversationId, dbEpoch }) {
      const state = getState(ctx);
      if (
        !canAct(ctx) ||
        state.dbEpoch !== dbEpoch ||
        state.activeId !== conversationId ||
        !findParked(parkedId)
      ) {
        throw new Error(PARKED_EDIT_SWITCHED);
      }
      const noted: ActionContext = { dbEpoch, db: currentDatabase(), activeId: conversationId };
      await parkedRepo.update(parkedId, { content, title: title.trim() }, noted.db);
      if (!activeContextHolds(ctx, noted)) return;
      await refreshParked(conversationId, noted.db, () => activeContextHolds(ctx, noted));
    },

    async deleteParked(parkedId) {
      if (!canActOnActive() || !findParked(parkedId)) return;
      await changeActive((noted) => parkedRepo.remove(parkedId, noted.db));
    },

    async togglePinParked(parkedId) {
      if (!canActOnActive()) return;
      const item = findParked(parkedId);
      if (!item) return;
      await changeActive((noted) => parkedRepo.update(parkedId, { pinned: !item.pinned }, noted.db));
    },

    async reorderParked(parkedIds) {
      if (!canActOnActive()) return;
      await changeActive((noted) => parkedRepo.reorder(parkedIds, noted.db));
    },

    async convertParkedToSend(parkedId) {
      if (!canActOnActive()) return;
      const item = findParked(parkedId);
      if (!item) return;
      await ctx.machinery.recording.once(item.conversationId, async () => {
        const noted = noteContext(ctx);
        const activeId = noted.activeId as string;
        const fixed = selectedFixedContent(getState(ctx));

        try {
          const ready = finalTextWithFixed(ctx, item.content, fixed);
          const finalText = typeof ready === 'string' ? ready : await ready;
          if (finalText === null || !activeContextHolds(ctx, noted)) return;
          await writeClipboard(finalText);
        } catch (error) {
          ctx.store.showToast(clipboardFailureMessage(error), 'error');
          return;
        }
        if (!activeContextHolds(ctx, noted)) return;

        let messages: Message[];
        let parked: ParkedItem[];
        try {
          await messageRepo.create(activeId, item.content, noted.db);
          await parkedRepo.remove(parkedId, noted.db);
          if (!activeContextHolds(ctx, noted)) return;
          bump(ctx, 'messagesGeneration', 'parkedGeneration');
          [messages, parked] = await Promise.all([
            messageRepo.listByConversation(activeId, noted.db),
            parkedRepo.listByConversation(activeId, noted.db),
          ]);
        } catch {
          // The text is on the clipboard; whatever was written stays written.
          return;
        }
        if (!activeContextHolds(ctx, noted)) return;
        setState(ctx, { messages, parked });
        ctx.store.showToast('已转为发送并复制', 'success');
      });
    },
  };
}
