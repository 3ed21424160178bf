import { now } from './clock';
import { currentDatabase, type KestoDatabase } from './database';
import { newId } from './ids';
import { nextOrderOf, withoutId } from './internal';
import { byAboveLineThenOrder, ORDER_STEP } from './order';
import type { Conversation, ConversationPatch } from './records';
import { makeTombstone } from './tombstones';

export interface ConversationCreateOptions {
  /** A colour key; empty (no colour) when omitted. */
  color?: string;
  tags?: string[];
  selectedFixedVersionId?: string | null;
}

export const conversationRepo = {
  /** All conversations of the current database, archived included, above-line first then by order. */
  async list(): Promise<Conversation[]> {
    const all = await currentDatabase().conversations.toArray();
    return all.sort(byAboveLineThenOrder);
  },

  async get(id: string, db: KestoDatabase = currentDatabase()): Promise<Conversation | undefined> {
    return db.conversations.get(id);
  },

  /** Adds a conversation to the current database and returns it. */
  async create(title: string, options: ConversationCreateOptions = {}): Promise<Conversation> {
    const db = currentDatabase();
    const order = await nextOrderOf(db.conversations);
    const at = now();
    const conversation: Conversation = {
      id: newId(),
      title,
      color: options.color ?? '',
      tags: options.tags ? [...options.tags] : [],
      pinned: false,
      aboveLine: true,
      draft: '',
      order,
      selectedFixedVersionId: options.selectedFixedVersionId ?? null,
      createdAt: at,
      updatedAt: at,
    };
    await db.conversations.add(conversation);
    return conversation;
  },

  /** Merges the patch and a new updatedAt; a missing conversation is left alone. */
  async update(id: string, patch: ConversationPatch, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.conversations.update(id, { ...withoutId(patch), updatedAt: now() });
  },

  /** Stores the draft only; updatedAt stays, so typing does not count as a change for sync. */
  async saveDraft(id: string, draft: string, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.conversations.update(id, { draft });
  },

  /**
   * Deletes the conversation with its messages and parked items in one transaction and leaves a
   * tombstone for each record.
   */
  async remove(id: string, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.transaction('rw', [db.conversations, db.messages, db.parkedItems, db.tombstones], async () => {
      const messageIds = await db.messages.where('conversationId').equals(id).primaryKeys();
      const parkedIds = await db.parkedItems.where('conversationId').equals(id).primaryKeys();
      await db.messages.bulkDelete(messageIds);
      await db.parkedItems.bulkDelete(parkedIds);
      await db.conversations.delete(id);
      const at = now();
      await db.tombstones.bulkPut([
        makeTombstone('conversations', id, at),
        ...messageIds.map((m) => makeTombstone('messages', m, at)),
        ...parkedIds.map((p) => makeTombstone('parked', p, at)),
      ]);
    });
  },

  /**
   * Renumbers both zones of the current database in one transaction: above ids get 1000, 2000, …
   * and aboveLine true; below ids continue the numbering with aboveLine false. updatedAt stays.
   */
  async reorder(aboveIds: readonly string[], belowIds: readonly string[]): Promise<void> {
    const db = currentDatabase();
    const wanted = new Map<string, { aboveLine: boolean; order: number }>();
    for (const [i, id] of aboveIds.entries())
      wanted.set(id, { aboveLine: true, order: (i + 1) * ORDER_STEP });
    for (const [j, id] of belowIds.entries()) {
      wanted.set(id, { aboveLine: false, order: (aboveIds.length + j + 1) * ORDER_STEP });
    }
    // One read and one write of the rows whose place changed: a drag in a long list moves a few
    // rows, and a round trip per row would take seconds.
    await db.transaction('rw', db.conversations, async () => {
      const current = await db.conversations.bulkGet([...wanted.keys()]);
      const changes = [];
      for (const c of current) {
        const next = c && wanted.get(c.id);
        if (c && next && (c.aboveLine !== next.aboveLine || c.order !== next.order)) {
          changes.push({ key: c.id, changes: next });
        }
      }
      if (changes.length > 0) await db.conversations.bulkUpdate(changes);
    });
  },
};
