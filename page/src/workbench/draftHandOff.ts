import { blankDraft, conversationRepo } from '../store';
import { type ActionContext, activeContextHolds, type WorkbenchContext } from './context';
import type { WorkbenchState } from './state';

export interface DraftHandOff<T> {
  /** Stores the draft as its new record (a sent message, a parked item). */
  record: () => Promise<unknown>;
  /** Reads the list the record joined. */
  reread: () => Promise<T>;
  bottomPadNewlines: boolean;
}

/**
 * Moves the active draft into a record and gives the conversation a blank draft, in that order,
 * without a late draft save ever writing the old text over the blank one. Returns the re-read
 * list and the blank draft, or null when the context changed or a write failed (the draft then
 * stays in the composer).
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
    await steps.record();
    await conversationRepo.saveDraft(noted.activeId, fresh, noted.db);
    drafts.clearRevision(noted.db, noted.activeId);
    list = await steps.reread();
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
