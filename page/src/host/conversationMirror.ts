import { type MirrorConversation, type MirrorEntry, mirrorFileText } from './mirrorText';
import { invokeHost, isDesktop } from './runtime';

/** A burst of changes to one conversation (a send touches a message and its conversation) is one write. */
export const MIRROR_DELAY_MS = 400;

/** What a conversation's file is built from, read from the current database when the write runs. */
export interface MirrorSnapshot {
  conversation: MirrorConversation;
  messages: readonly MirrorEntry[];
  parked: readonly MirrorEntry[];
  /** Name of the selected fixed content; absent when none is selected or it no longer exists. */
  fixedContentName?: string;
}

/** Reads a conversation for its file; undefined when the current database does not hold it. */
export type MirrorSource = (conversationId: string) => Promise<MirrorSnapshot | undefined>;

export interface ConversationMirror {
  /** Rewrites the conversation's file 400 ms after the last request for it. */
  scheduleMirrorWrite(conversationId: string): void;
  /** Cancels a pending write and removes the conversation's file at once. */
  deleteMirrorFile(conversationId: string): void;
  /** Runs every pending write now; for a page about to close. */
  flushMirrorWrites(): Promise<void>;
}

/**
 * The page side of the mirror: one Markdown file per conversation, kept by the desktop host.
 * Write-only: nothing is read back, and failures only reach the console. Outside the desktop
 * every operation does nothing.
 */
export function createConversationMirror(source: MirrorSource): ConversationMirror {
  const pending = new Map<string, ReturnType<typeof setTimeout>>();

  async function write(conversationId: string): Promise<void> {
    try {
      const snapshot = await source(conversationId);
      if (!snapshot) return;
      const { conversation, messages, parked, fixedContentName } = snapshot;
      await invokeHost('write_conversation_md', {
        id: conversation.id,
        title: conversation.title ?? '',
        content: mirrorFileText(conversation, messages, parked, fixedContentName),
      });
    } catch (error) {
      console.error('[mdMirror] write failed:', error);
    }
  }

  function cancel(conversationId: string): boolean {
    const timer = pending.get(conversationId);
    if (timer === undefined) return false;
    clearTimeout(timer);
    pending.delete(conversationId);
    return true;
  }

  return {
    scheduleMirrorWrite(conversationId) {
      if (!isDesktop() || !conversationId) return;
      cancel(conversationId);
      pending.set(
        conversationId,
        setTimeout(() => {
          pending.delete(conversationId);
          void write(conversationId);
        }, MIRROR_DELAY_MS),
      );
    },

    deleteMirrorFile(conversationId) {
      if (!isDesktop() || !conversationId) return;
      cancel(conversationId);
      invokeHost('delete_conversation_md', { id: conversationId }).catch((error) => {
        console.error('[mdMirror] delete failed:', error);
      });
    },

    async flushMirrorWrites() {
      const due = [...pending.keys()].filter(cancel);
      await Promise.all(due.map(write));
    },
  };
}
