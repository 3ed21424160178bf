import { beforeEach, describe, expect, it } from 'vitest';
import { readConversationContents } from './conversationContents';
import type { KestoDatabase } from './database';
import type { Conversation } from './records';
import { freshCurrentDatabase } from './testing';

let db: KestoDatabase;
beforeEach(async () => {
  db = await freshCurrentDatabase();
});

const conv = (id: string, selectedFixedVersionId: string | null): Conversation => ({
  id,
  title: id,
  color: '',
  tags: [],
  pinned: false,
  aboveLine: true,
  draft: '',
  order: 1000,
  selectedFixedVersionId,
  createdAt: 1,
  updatedAt: 1,
});

describe('readConversationContents', () => {
  it('reads one conversation with only its own messages and parked items, and its fixed content if it exists', async () => {
    await db.conversations.bulkPut([conv('a', 'f1'), conv('b', 'gone')]);
    await db.fixedVersions.put({ id: 'f1', name: '常规', content: 'x', order: 1000, updatedAt: 1 });
    await db.messages.bulkPut([
      {
        id: 'm1',
        conversationId: 'a',
        content: '1',
        starred: false,
        order: 1000,
        createdAt: 1,
        updatedAt: 1,
      },
      {
        id: 'm2',
        conversationId: 'b',
        content: '2',
        starred: false,
        order: 1000,
        createdAt: 1,
        updatedAt: 1,
      },
    ]);
    await db.parkedItems.put({
      id: 'p1',
      conversationId: 'a',
      content: 'p',
      title: '',
      pinned: false,
      order: 1000,
      createdAt: 1,
      updatedAt: 1,
    });

    const a = await readConversationContents('a');
    expect([
      a?.conversation.id,
      a?.messages.map((m) => m.id),
      a?.parked.map((p) => p.id),
      a?.fixedVersion?.name,
    ]).toEqual(['a', ['m1'], ['p1'], '常规']);
    const b = await readConversationContents('b');
    expect(b?.messages.map((m) => m.id)).toEqual(['m2']);
    expect(b).not.toHaveProperty('fixedVersion');
    expect(await readConversationContents('none')).toBeUndefined();
  });
});
