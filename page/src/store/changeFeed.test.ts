import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type ChangeBatch, markChangeOrigin, subscribeToChanges } from './changeFeed';
import type { KestoDatabase } from './database';
import { freshCurrentDatabase, makeConversation, makeMessage } from './testing';

let db: KestoDatabase;
let batches: ChangeBatch[];
let stop: () => void;

beforeEach(async () => {
  db = await freshCurrentDatabase();
  batches = [];
  stop = subscribeToChanges((batch) => batches.push(batch));
});

afterEach(() => stop());

describe('change feed', () => {
  it('publishes one batch per committed transaction, before the writer resumes', async () => {
    await db.transaction('rw', db.conversations, db.messages, async () => {
      await db.conversations.add(makeConversation('c'));
      await db.messages.add(makeMessage('m', 'c'));
      await db.messages.update('m', { content: 'edited' });
      expect(batches).toEqual([]);
    });
    expect(batches).toEqual([
      {
        database: db.name,
        origin: null,
        changes: [
          { table: 'conversations', id: 'c', kind: 'put' },
          { table: 'messages', id: 'm', kind: 'put', conversationId: 'c' },
          { table: 'messages', id: 'm', kind: 'put', conversationId: 'c', fields: ['content'] },
        ],
      },
    ]);
  });

  it('names the owner of a deleted record and the origin a bulk writer declared', async () => {
    await db.messages.bulkAdd([makeMessage('m1', 'c'), makeMessage('m2', 'd')]);
    batches = [];
    await db.transaction('rw', db.messages, async () => {
      markChangeOrigin('import');
      await db.messages.bulkDelete(['m1', 'm2', 'gone']);
    });
    await db.messages.clear();
    expect(batches.map((b) => [b.origin, b.changes])).toEqual([
      [
        'import',
        [
          { table: 'messages', id: 'm1', kind: 'delete', conversationId: 'c' },
          { table: 'messages', id: 'm2', kind: 'delete', conversationId: 'd' },
          { table: 'messages', id: 'gone', kind: 'delete' },
        ],
      ],
    ]);
  });

  it('publishes nothing for an aborted transaction; a failing listener does not stop the others', async () => {
    await expect(
      db.transaction('rw', db.conversations, async () => {
        await db.conversations.add(makeConversation('c'));
        throw new Error('given up');
      }),
    ).rejects.toThrow('given up');
    expect(batches).toEqual([]);

    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const stopFailing = subscribeToChanges(() => {
      throw new Error('listener broke');
    });
    const late: ChangeBatch[] = [];
    const stopLate = subscribeToChanges((batch) => late.push(batch));
    await db.conversations.add(makeConversation('c'));
    stopFailing();
    stopLate();
    expect(batches).toHaveLength(1);
    expect(late).toHaveLength(1);
    expect(error).toHaveBeenCalledWith('[store] change listener failed', expect.any(Error));
  });
});
