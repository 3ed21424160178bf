import { currentDatabase, type KestoDatabase } from './database';
import type { Message, ParkedItem } from './records';

/** Everything the search looks through besides the conversation titles. */
export interface SearchRecords {
  messages: Message[];
  parked: ParkedItem[];
}

export const searchRepo = {
  /** Every message and parked draft of the database, each list by record id, in one read. */
  async readAll(db: KestoDatabase = currentDatabase()): Promise<SearchRecords> {
    return db.transaction('r', db.messages, db.parkedItems, async () => {
      const [messages, parked] = await Promise.all([db.messages.toArray(), db.parkedItems.toArray()]);
      return { messages, parked };
    });
  },
};
