import { type SearchRecords, searchRepo } from '../../store';
import { canAct, getState, setState, type WorkbenchContext } from '../context';
import { isSelectable } from '../state';
import type { ConversationActions } from './conversations';

/** The part of a search hit the jump needs; hits carry more (title, snippet) for the list. */
export interface SearchHitTarget {
  kind: 'conversation' | 'message' | 'parked';
  conversationId: string;
  messageId?: string;
  parkedId?: string;
}

export interface SearchActions {
  /** The messages and parked drafts of the current database, for the search to look through. */
  readSearchRecords(): Promise<SearchRecords>;
  jumpToSearchHit(hit: SearchHitTarget): Promise<void>;
}

export function searchActions(
  ctx: WorkbenchContext<Pick<ConversationActions, 'selectConversation'>>,
): SearchActions {
  return {
    readSearchRecords: () => searchRepo.readAll(),

    async jumpToSearchHit(hit) {
      const start = getState(ctx);
      // A hit of a deleted or archived conversation has nowhere to go.
      if (!canAct(ctx) || !isSelectable(start.conversations, hit.conversationId)) return;
      await ctx.store.selectConversation(hit.conversationId);

      const state = getState(ctx);
      // Another selection or a switch won meanwhile: the highlight would point into the wrong view.
      if (state.dbEpoch !== start.dbEpoch || !state.ready || state.activeId !== hit.conversationId) return;

      if (hit.kind === 'message' && hit.messageId) {
        setState(ctx, {
          highlightMessageId: hit.messageId,
          highlightQuery: state.search,
          pendingScroll: { messageId: hit.messageId },
        });
      } else if (hit.kind === 'parked' && hit.parkedId) {
        setState(ctx, { pendingScroll: { parkedId: hit.parkedId } });
      } else {
        setState(ctx, { pendingScroll: null });
      }
    },
  };
}
