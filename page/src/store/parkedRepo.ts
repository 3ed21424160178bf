import { now } from './clock';
import { currentDatabase, type KestoDatabase } from './database';
import { newId } from './ids';
import { renumberWithStamp, withoutId } from './internal';
import { byPinnedThenOrder, nextOrder } from './order';
import type { ParkedItem, ParkedItemPatch } from './records';
import { makeTombstone } from './tombstones';

export const PARKED_CONVERSATION_MISSING = '当前对话不存在，无法新增挂起';

export const parkedRepo = {
  /** A conversation's parked items, pinned first, then by order. */
  async listByConversation(
    conversationId: string,
    db: KestoDatabase = currentDatabase(),
  ): Promise<ParkedItem[]> {
    const list = await db.parkedItems.where('conversationId').equals(conversationId).toArray();
    return list.sort(byPinnedThenOrder);
  },

  /**
   * Adds a parked item in one transaction with the check that its conversation exists; fails
   * with a user-facing message and writes nothing when it does not.
   */
  async create(
    conversationId: string,
    content: string,
    title = '',
    db: KestoDatabase = currentDatabase(),
  ): Promise<ParkedItem> {
    return (await parkedRepo.createListed(conversationId, content, title, db)).item;
  },

  /**
   * Adds a parked item as `create` does and answers, with it, the conversation's parked items
   * pinned first, then by order: the read that gives the next order serves as the list.
   */
  async createListed(
    conversationId: string,
    content: string,
    title = '',
    db: KestoDatabase = currentDatabase(),
  ): Promise<{ item: ParkedItem; parked: ParkedItem[] }> {
    return db.transaction('rw', db.conversations, db.parkedItems, async () => {
      const owner = await db.conversations.get(conversationId);
      if (!owner) throw new Error(PARKED_CONVERSATION_MISSING);
      const parked = await db.parkedItems.where('conversationId').equals(conversationId).toArray();
      const at = now();
      const item: ParkedItem = {
        id: newId(),
        conversationId,
        content,
        title,
        pinned: false,
        order: nextOrder(parked),
        createdAt: at,
        updatedAt: at,
      };
      await db.parkedItems.add(item);
      parked.push(item);
      return { item, parked: parked.sort(byPinnedThenOrder) };
    });
  },

  async update(id: string, patch: ParkedItemPatch, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.parkedItems.update(id, { ...withoutId(patch), updatedAt: now() });
  },

  /** Deletes the item and writes its tombstone in one transaction. */
  async remove(id: string, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.transaction('rw', db.parkedItems, db.tombstones, async () => {
      await db.parkedItems.delete(id);
      await db.tombstones.put(makeTombstone('parked', id));
    });
  },

  /**
   * Deletes the item without a tombstone: for taking back an item this device wrote moments ago,
   * which no other device can have seen.
   */
  async purge(id: string, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.parkedItems.delete(id);
  },

  /** Orders 1000, 2000, … in the given order, one shared new updatedAt, in one transaction. */
  async reorder(ids: readonly string[], db: KestoDatabase = currentDatabase()): Promise<void> {
    await renumberWithStamp(db, db.parkedItems, ids);
  },
};
