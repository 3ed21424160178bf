import { scheduleMirrorWrite } from '../account/mirror';
import { isDesktop } from '../host/runtime';
import { now } from './clock';
import { currentDatabase, type KestoDatabase } from './database';
import { newId } from './ids';
import { renumberWithStamp, withoutId } from './internal';
import { byOrder, nextOrder } from './order';
import type { Message, MessagePatch } from './records';
import { makeTombstone } from './tombstones';

/** The conversation a message belongs to; looked up only where the mirror can use it. */
async function mirrorOwner(db: KestoDatabase, id: string | undefined): Promise<string | undefined> {
  if (!isDesktop() || id === undefined) return undefined;
  return (await db.messages.get(id))?.conversationId;
}

function mirror(conversationId: string | undefined): void {
  if (conversationId) scheduleMirrorWrite(conversationId);
}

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
    const siblings = await db.messages.where('conversationId').equals(conversationId).toArray();
    const at = now();
    const message: Message = {
      id: newId(),
      conversationId,
      content,
      starred: false,
      order: nextOrder(siblings),
      createdAt: at,
      updatedAt: at,
    };
    await db.messages.add(message);
    scheduleMirrorWrite(conversationId);
    return message;
  },

  async update(id: string, patch: MessagePatch, db: KestoDatabase = currentDatabase()): Promise<void> {
    await db.messages.update(id, { ...withoutId(patch), updatedAt: now() });
    mirror(await mirrorOwner(db, id));
  },

  /** Deletes the message and writes its tombstone in one transaction. */
  async remove(id: string, db: KestoDatabase = currentDatabase()): Promise<void> {
    const owner = await db.transaction('rw', db.messages, db.tombstones, async () => {
      const conversationId = await mirrorOwner(db, id);
      await db.messages.delete(id);
      await db.tombstones.put(makeTombstone('messages', id));
      return conversationId;
    });
    mirror(owner);
  },

  /** Orders 1000, 2000, … in the given order, one shared new updatedAt, in one transaction. */
  async reorder(ids: readonly string[], db: KestoDatabase = currentDatabase()): Promise<void> {
    await renumberWithStamp(db, db.messages, ids);
    mirror(await mirrorOwner(db, ids[0]));
  },
};
