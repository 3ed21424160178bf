import { byOrder, currentDatabase, type KestoDatabase, readAllInPages } from '../../store';
import { type Progress, progressOver } from './readProgress';

const ENTRY_SEPARATOR = '\n\n---\n\n';

function groupByConversation<T extends { conversationId: string; order: number }>(
  records: T[],
): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  for (const record of records) {
    const group = groups.get(record.conversationId);
    if (group) group.push(record);
    else groups.set(record.conversationId, [record]);
  }
  return groups;
}

function contents(records: readonly { content?: string; order: number }[]): string {
  return [...records]
    .sort(byOrder)
    .map((r) => r.content ?? '')
    .join(ENTRY_SEPARATOR);
}

/**
 * A readable digest of every conversation, archived ones included, in list order: the title,
 * the sent messages, then the parked drafts. No times and no fixed content: it is for reading,
 * not for restoring.
 */
export async function buildMarkdownExport(
  db: KestoDatabase = currentDatabase(),
  onProgress?: Progress,
): Promise<string> {
  const [conversations, messages, parked] = await db.transaction(
    'r',
    [db.conversations, db.messages, db.parkedItems],
    async () => {
      const tell = await progressOver([db.conversations, db.messages, db.parkedItems], onProgress);
      return [
        await readAllInPages(db.conversations, tell),
        await readAllInPages(db.messages, tell),
        await readAllInPages(db.parkedItems, tell),
      ] as const;
    },
  );
  const messagesOf = groupByConversation(messages);
  const parkedOf = groupByConversation(parked);
  return conversations
    .sort(byOrder)
    .map((conversation) => {
      const parts = [`## ${conversation.title}`];
      const sent = messagesOf.get(conversation.id);
      if (sent) parts.push(contents(sent));
      const set = parkedOf.get(conversation.id);
      if (set) parts.push(`### 挂起\n\n${contents(set)}`);
      return parts.join('\n\n');
    })
    .join('\n\n');
}
