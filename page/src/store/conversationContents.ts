import { currentDatabase, type KestoDatabase } from './database';
import type { Conversation, FixedVersion, Message, ParkedItem } from './records';

export interface ConversationContents {
  conversation: Conversation;
  messages: Message[];
  parked: ParkedItem[];
  /** The selected fixed content; absent when none is selected or it no longer exists. */
  fixedVersion?: FixedVersion;
}

/**
 * A conversation with its messages, parked items and selected fixed content, read in one
 * transaction so they belong together. Undefined when the database does not hold it. The lists
 * come in key order; callers sort as they show them.
 */
export async function readConversationContents(
  id: string,
  db: KestoDatabase = currentDatabase(),
): Promise<ConversationContents | undefined> {
  return db.transaction('r', [db.conversations, db.messages, db.parkedItems, db.fixedVersions], async () => {
    const conversation = await db.conversations.get(id);
    if (!conversation) return undefined;
    const [messages, parked, fixedVersion] = await Promise.all([
      db.messages.where('conversationId').equals(id).toArray(),
      db.parkedItems.where('conversationId').equals(id).toArray(),
      conversation.selectedFixedVersionId
        ? db.fixedVersions.get(conversation.selectedFixedVersionId)
        : undefined,
    ]);
    return fixedVersion
      ? { conversation, messages, parked, fixedVersion }
      : { conversation, messages, parked };
  });
}
