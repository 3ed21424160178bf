import type { Conversation, Message, ParkedItem } from '../../store';
import {
  conversationRepo,
  currentDatabase,
  messageRepo,
  ORDER_STEP,
  parkedRepo,
  starterDraft,
} from '../../store';
import {
  bump,
  canAct,
  getState,
  isSwitching,
  setState,
  untilWholeList,
  type WorkbenchContext,
} from '../context';
import { mergeDrafts } from '../draftMerge';
import { firstSelectable, isSelectable } from '../state';
import type { InterfaceActions } from './interface';

export const DEFAULT_CONVERSATION_TITLE = '新对话';

export type MoveDirection = 'up' | 'down';

export interface ConversationActions {
  /** Immediate: the composer's text goes into the state now and into the database 400 ms after the last change. */
  setDraft(text: string): void;
  selectConversation(id: string): Promise<void>;
  createConversation(title?: string): Promise<void>;
  renameConversation(id: string, title: string): Promise<void>;
  deleteConversation(id: string): Promise<void>;
  setConversationArchived(id: string, archived: boolean): Promise<void>;
  setConversationColor(id: string, color: string): Promise<void>;
  reorderConversations(aboveIds: readonly string[], belowIds: readonly string[]): Promise<void>;
  moveConversation(id: string, direction: MoveDirection): Promise<void>;
}

/** What a structural change read for the conversation that may become active. */
interface Candidate {
  id: string;
  messages: Message[];
  parked: ParkedItem[];
}

type ConversationContext = WorkbenchContext<Pick<InterfaceActions, 'showToast'>>;

export function conversationActions(ctx: ConversationContext): ConversationActions {
  const { machinery } = ctx;
  const gens = machinery.generations;

  const known = (id: string) => getState(ctx).conversations.some((c) => c.id === id);
  const epochIs = (dbEpoch: number) => getState(ctx).dbEpoch === dbEpoch;

  /**
   * Reads messages and parked items of the conversation that becomes active when the active one
   * leaves the list; nothing when the active one stays.
   */
  async function readCandidate(list: readonly Conversation[]): Promise<Candidate | null> {
    if (isSelectable(list, getState(ctx).activeId)) return null;
    const first = firstSelectable(list);
    if (!first) return null;
    const [messages, parked] = await Promise.all([
      messageRepo.listByConversation(first.id),
      parkedRepo.listByConversation(first.id),
    ]);
    return { id: first.id, messages, parked };
  }

  /** After a conversation was deleted, archived or restored: keep the active one if it is still there, else show the first. */
  function applyFallback(list: Conversation[], candidate: Candidate | null): void {
    const state = getState(ctx);
    const drafts = mergeDrafts(
      list,
      state,
      state.drafts,
      machinery.drafts.pendingConversationIds(currentDatabase()),
    );
    if (isSelectable(list, state.activeId)) {
      setState(ctx, { conversations: list, drafts });
      return;
    }
    const activeId = firstSelectable(list)?.id ?? null;
    const read = candidate !== null && candidate.id === activeId ? candidate : null;
    setState(ctx, {
      conversations: list,
      activeId,
      messages: read?.messages ?? [],
      parked: read?.parked ?? [],
      draft: activeId === null ? '' : (drafts[activeId] ?? ''),
      drafts,
    });
  }

  /**
   * Runs a change that can take a conversation out of the list (deletion, archiving) in the
   * conversation queue, then shows the new list with the fallback selection. False when the
   * database moved on before the change could run.
   */
  function changeAndRelist(dbEpoch: number, change: () => Promise<void>): Promise<boolean> {
    return machinery.conversationQueue.run(async () => {
      if (!epochIs(dbEpoch) || isSwitching(ctx)) return false;
      await change();
      const list = await conversationRepo.list();
      if (!epochIs(dbEpoch)) return true;
      bump(ctx, 'conversationListGeneration');
      const candidate = await readCandidate(list);
      if (epochIs(dbEpoch)) applyFallback(list, candidate);
      return true;
    });
  }

  /** The zones as the list shows them, renumbered the way the repository writes them. */
  function reorderedList(
    conversations: readonly Conversation[],
    aboveIds: readonly string[],
    belowIds: readonly string[],
  ): Conversation[] {
    const byId = new Map(conversations.map((c) => [c.id, c]));
    const placed = new Set<string>();
    const zones: Conversation[] = [];
    const place = (id: string, aboveLine: boolean, position: number) => {
      const conversation = byId.get(id);
      if (!conversation || placed.has(id)) return;
      placed.add(id);
      zones.push({ ...conversation, aboveLine, order: position * ORDER_STEP });
    };
    for (const [i, id] of aboveIds.entries()) place(id, true, i + 1);
    for (const [j, id] of belowIds.entries()) place(id, false, aboveIds.length + j + 1);
    // Archived conversations, and any the caller did not list, stay as they were behind the zones.
    return [...zones, ...conversations.filter((c) => !placed.has(c.id))];
  }

  const actions: ConversationActions = {
    setDraft(text) {
      const state = getState(ctx);
      if (!canAct(ctx) || state.activeId === null) return;
      // Only `draft`: the entry in `drafts` is brought up to date when the conversation is left.
      setState(ctx, { draft: text });
      machinery.drafts.scheduleDraftSave(state.activeId, text);
    },

    async selectConversation(id) {
      const start = getState(ctx);
      if (!canAct(ctx) || id === start.activeId || !isSelectable(start.conversations, id)) return;
      bump(ctx, 'selectionGeneration');
      const selection = gens.selectionGeneration;
      const dbEpoch = start.dbEpoch;
      const db = currentDatabase();

      // The draft of the conversation being left is written now; the switch does not wait for it.
      machinery.drafts.flushDraftSave().catch(() => undefined);

      const [messages, parked] = await Promise.all([
        messageRepo.listByConversation(id, db),
        parkedRepo.listByConversation(id, db),
      ]);

      const state = getState(ctx);
      if (
        gens.selectionGeneration !== selection ||
        state.dbEpoch !== dbEpoch ||
        !state.ready ||
        !isSelectable(state.conversations, id)
      ) {
        return;
      }
      bump(ctx, 'selectionGeneration');
      // The draft shown comes from memory: a save of it may still be on its way. The draft left
      // behind goes into `drafts`, where typing did not put it.
      const drafts =
        state.activeId === null ? state.drafts : { ...state.drafts, [state.activeId]: state.draft };
      setState(ctx, { activeId: id, messages, parked, draft: drafts[id] ?? '', drafts });
    },

    async createConversation(title = DEFAULT_CONVERSATION_TITLE) {
      if (!canAct(ctx)) return;
      const start = getState(ctx);
      bump(ctx, 'selectionGeneration', 'conversationListGeneration');
      const selection = gens.selectionGeneration;
      const dbEpoch = start.dbEpoch;
      const { settings } = start;

      await machinery.drafts.flushDraftSave().catch(() => undefined);
      const starting = starterDraft(settings.startWithOrderedList, settings.bottomPadNewlines);

      await machinery.conversationQueue.run(async () => {
        if (!epochIs(dbEpoch) || isSwitching(ctx)) return;
        const created = await conversationRepo.create(title, {
          selectedFixedVersionId: settings.lastUsedFixedVersionId,
        });
        // The record holds its starting draft before the list ever shows it.
        if (starting !== '') await conversationRepo.saveDraft(created.id, starting);
        const list = await conversationRepo.list();
        if (!epochIs(dbEpoch)) return;

        const ownsSelection = gens.selectionGeneration === selection;
        bump(ctx, 'conversationListGeneration');
        if (ownsSelection) bump(ctx, 'selectionGeneration');

        const state = getState(ctx);
        const drafts = mergeDrafts(
          list,
          state,
          state.drafts,
          machinery.drafts.pendingConversationIds(currentDatabase()),
        );
        drafts[created.id] = starting;
        if (ownsSelection) {
          setState(ctx, {
            conversations: list,
            activeId: created.id,
            messages: [],
            parked: [],
            draft: starting,
            drafts,
            draftResetSeq: state.draftResetSeq + 1,
          });
        } else {
          // The user picked another conversation meanwhile; that choice stays.
          setState(ctx, { conversations: list, drafts });
        }
      });
    },

    async renameConversation(id, title) {
      await updateAndRelist(id, { title });
    },

    async setConversationColor(id, color) {
      await updateAndRelist(id, { color });
    },

    async deleteConversation(id) {
      if (!canAct(ctx) || !known(id)) return;
      const start = getState(ctx);
      bump(ctx, 'selectionGeneration', 'conversationListGeneration');
      const dbEpoch = start.dbEpoch;
      const db = currentDatabase();
      const remoteCopies = ctx.hooks.any('hasRemoteCopies');

      if (id === start.activeId) {
        // Typing in a conversation that is going away is discarded, never written.
        machinery.drafts.cancelDraftSave();
        await machinery.drafts.idle();
      } else {
        await machinery.drafts.flushDraftSave().catch(() => undefined);
      }

      const removed = await changeAndRelist(dbEpoch, async () => {
        await conversationRepo.remove(id, db);
        machinery.drafts.clearRevision(db, id);
      });

      if (!removed || !epochIs(dbEpoch)) return;
      ctx.store.showToast(remoteCopies ? '本地已永久删除，正在删除云端副本' : '本地已永久删除', 'info');
      // The cloud deletion reports its own outcome through toasts.
      ctx.hooks.emit('conversationsDeleted', [id]);
    },

    async setConversationArchived(id, archived) {
      if (!canAct(ctx) || !known(id)) return;
      bump(ctx, 'selectionGeneration', 'conversationListGeneration');
      const dbEpoch = getState(ctx).dbEpoch;
      const db = currentDatabase();

      try {
        await machinery.drafts.flushDraftSave();
      } catch (error) {
        // Put the active draft back on its way so the failed write does not lose the typing.
        const state = getState(ctx);
        if (state.ready && state.dbEpoch === dbEpoch && state.activeId !== null) {
          machinery.drafts.scheduleDraftSave(state.activeId, state.draft);
        }
        throw error;
      }

      const changed = await changeAndRelist(dbEpoch, () => conversationRepo.update(id, { archived }, db));

      if (!changed || !epochIs(dbEpoch)) return;
      ctx.store.showToast(archived ? '已归档，可在设置中恢复' : '已恢复对话', 'info');
    },

    async reorderConversations(aboveIds, belowIds) {
      // Zones taken from the head of the list alone would renumber only those rows.
      if (!canAct(ctx) || machinery.listPartial) return;
      setState(ctx, { conversations: reorderedList(getState(ctx).conversations, aboveIds, belowIds) });
      await conversationRepo.reorder(aboveIds, belowIds);
    },

    async moveConversation(id, direction) {
      const whole = untilWholeList(ctx);
      if (whole) await whole;
      if (!canAct(ctx)) return;
      const shown = getState(ctx).conversations.filter((c) => !c.archived);
      const ids = shown.map((c) => c.id);
      const above = shown.filter((c) => c.aboveLine).length;
      const i = ids.indexOf(id);
      if (i < 0) return;

      let split = above;
      if (direction === 'up') {
        if (i === above) split = above + 1;
        else if (i === 0) return;
        else [ids[i - 1], ids[i]] = [ids[i], ids[i - 1]];
      } else {
        if (i === above - 1) split = above - 1;
        else if (i === ids.length - 1) return;
        else [ids[i], ids[i + 1]] = [ids[i + 1], ids[i]];
      }
      await actions.reorderConversations(ids.slice(0, split), ids.slice(split));
    },
  };

  /** Renaming and colouring: not queued, last write wins. */
  async function updateAndRelist(
    id: string,
    patch: Pick<Partial<Conversation>, 'title' | 'color'>,
  ): Promise<void> {
    // Its list read could otherwise be replaced by the start's older one.
    const whole = untilWholeList(ctx);
    if (whole) await whole;
    if (!canAct(ctx) || !known(id)) return;
    const dbEpoch = getState(ctx).dbEpoch;
    await conversationRepo.update(id, patch);
    const list = await conversationRepo.list();
    // A list read after an account switch belongs to the other database; never show it.
    if (epochIs(dbEpoch)) setState(ctx, { conversations: list });
  }

  return actions;
}
