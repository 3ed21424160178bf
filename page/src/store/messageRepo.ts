import { now } from './clock';
import { currentDatabase, type KestoDatabase } from './database';
import { newId } from './ids';
import { renumberWithStamp, withoutId } from './internal';
import { byOrder, nextOrder } from './order';
import type { Message, MessagePatch } from './records';
import { makeTombstone } from './tombstones';

export const messageRepo = {
  /** A conversation's messages, order ascending. */
  async listByConversation(
    conversationId: string,
    db: KestoDatabase = currentDatabase(),
  ): Promise<Message[]> {
    const list = await db.messages.where('conversationId').equals(conversationId).toArray();
    return list.sort(byOrder);
  },

  async create(
    conversationId: string,
    content: string,
    db: KestoDatabase = currentDatabase(),
  ): Promise<Message> {
    return (await messageRepo.createListed(conversationId, content, db)).message;
  },

  /**
   * Adds a message as `create` does and answers, with it, the conversation's messages order
   * ascending: the read that gives the next order serves as the list, so none is read twice.
   * Like `create` it opens no transaction of its own: run it inside one (`writeTogether`) for
   * the read and the add to be one.
   */
  async createListed(
    conversationId: string,
    content: string,
    db: KestoDatabase = currentDatabase(),
  ): Promise<{ message: Message; messages: Message[] }> {
    const messages = await db.messages.where('conversationId').equals(conversationId).toArray();
    const at = now();
    const message: Message = {
      id: newId(),
      conversationId,
      content,
      starred: false,
      order: nextOrder(messages),
      createdAt: at,
      updatedAt: at,
    };
    await db.messages.add(message);
    messages.push(message);
    return { message, messages: messages.sort(byOrder) };
  },

  async update(id: string, patch: MessagePatch, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.messages.update(id, { ...withoutId(patch), updatedAt: now() });
  },

  /** Deletes the message and writes its tombstone in one transaction. */
  async remove(id: string, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.transaction('rw', db.messages, db.tombstones, async () => {
      await db.messages.delete(id);
      await db.tombstones.put(makeTombstone('messages', id));
    });
  },

  /**
   * Deletes the message without a tombstone: for taking back a message this device wrote moments
   * ago, which no other device can have seen.
   */
  async purge(id: string, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.messages.delete(id);
  },

  /** Orders 1000, 2000, … in the given order, one shared new updatedAt, in one transaction. */
  async reorder(ids: readonly string[], db: KestoDatabase = currentDatabase()): Promise<void> {
    await renumberWithStamp(db, db.messages, ids);
  },
};
