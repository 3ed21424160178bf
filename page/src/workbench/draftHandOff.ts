import { blankDraft, conversationRepo, writeTogether } from '../store';
import { type ActionContext, activeContextHolds, type WorkbenchContext } from './context';
import type { WorkbenchState } from './state';

export interface DraftHandOff<T> {
  /** The table the record goes to; the blank draft is written in the same transaction. */
  table: 'messages' | 'parkedItems';
  /** Stores the draft as its new record (a sent message, a parked item); answers the list it joined. */
  record: () => Promise<T>;
  bottomPadNewlines: boolean;
}

/**
 * Moves the active draft into a record and gives the conversation a blank draft, together in one
 * transaction, without a late draft save ever writing the old text over the blank one. Returns
 * the list the record joined and the blank draft, or null when the context changed or the write
 * failed (the draft then stays in the composer, and nothing was recorded).
 */
export async function handOffDraft<T>(
  ctx: WorkbenchContext,
  noted: ActionContext & { activeId: string },
  steps: DraftHandOff<T>,
): Promise<{ list: T; fresh: string } | null> {
  const { drafts } = ctx.machinery;
  drafts.cancelDraftSave();
  await drafts.idle();
  if (!activeContextHolds(ctx, noted)) return null;

  const fresh = blankDraft(steps.bottomPadNewlines);
  let list: T;
  try {
    list = await writeTogether(noted.db, [steps.table, 'conversations'], async () => {
      const joined = await steps.record();
      await conversationRepo.saveDraft(noted.activeId, fresh, noted.db);
      return joined;
    });
    drafts.clearRevision(noted.db, noted.activeId);
  } catch {
    return null;
  }
  if (!activeContextHolds(ctx, noted)) return null;
  return { list, fresh };
}

/** The state fields that show a blank draft in the active conversation. */
export function freshDraftFields(
  state: WorkbenchState,
  activeId: string,
  fresh: string,
): Partial<WorkbenchState> {
  return {
    draft: fresh,
    drafts: { ...state.drafts, [activeId]: fresh },
    draftResetSeq: state.draftResetSeq + 1,
  };
}
