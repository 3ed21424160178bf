import type { KestoDatabase, Message, ParkedItem } from '../../store';
import { byOrder } from '../../store';
import { bump, getState, setState, type WorkbenchContext } from '../context';
import type { WorkbenchState } from '../state';

/** A draft that a feature recorded into a conversation (not necessarily the active one) and reset there. */
export interface DraftHandOffDone {
  /** The database the records were written to. */
  db: KestoDatabase;
  conversationId: string;
  /** The draft the conversation has now. */
  fresh: string;
  /** The conversation's messages as read after the write, when a message was recorded. */
  messages?: Message[];
  /** The conversation's parked items as read after the write, when an item was parked. */
  parked?: ParkedItem[];
}

/**
 * For features that record drafts outside the composer (AI polish): they write through the
 * repositories themselves, with their own checks, and then show the result here.
 */
export interface RecordedDraftActions {
  /** A message was added to a conversation; the visible list takes it when that conversation is active. */
  showRecordedMessage(conversationId: string, message: Message): void;
  /** A draft was recorded and the conversation's stored draft reset: the state follows. */
  completeDraftHandOff(done: DraftHandOffDone): void;
}

export function recordedDraftActions(ctx: WorkbenchContext): RecordedDraftActions {
  return {
    showRecordedMessage(conversationId, message) {
      bump(ctx, 'messagesGeneration');
      const state = getState(ctx);
      if (state.activeId !== conversationId) return;
      const messages = [...state.messages.filter((m) => m.id !== message.id), message].sort(byOrder);
      setState(ctx, { messages });
    },

    completeDraftHandOff({ db, conversationId, fresh, messages, parked }) {
      ctx.machinery.drafts.clearRevision(db, conversationId);
      if (messages) bump(ctx, 'messagesGeneration');
      if (parked) bump(ctx, 'parkedGeneration');
      const state = getState(ctx);
      const patch: Partial<WorkbenchState> = { drafts: { ...state.drafts, [conversationId]: fresh } };
      if (state.activeId === conversationId) {
        patch.draft = fresh;
        patch.draftResetSeq = state.draftResetSeq + 1;
        if (messages) patch.messages = messages;
        if (parked) patch.parked = parked;
      }
      setState(ctx, patch);
    },
  };
}
