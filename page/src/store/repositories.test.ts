import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { mirrorOperations } from '../host/mirror';
import { subscribeToChanges } from './changeFeed';
import { setClock } from './clock';
import { conversationRepo } from './conversationRepo';
import { currentDatabaseName, KestoDatabase } from './database';
import { favoriteRepo } from './favoriteRepo';
import { fixedVersionRepo } from './fixedVersionRepo';
import { setIdFactory } from './ids';
import { messageRepo } from './messageRepo';
import { parkedRepo } from './parkedRepo';
import type { Conversation, ParkedItem } from './records';
import { DEFAULT_SETTINGS } from './settings';
import { settingsRepo } from './settingsRepo';
import { freshCurrentDatabase, makeConversation, makeMessage, makeParked } from './testing';
import { writeTombstone } from './tombstones';

let db: KestoDatabase;
let clock = 0;
let idSeq = 0;
/** What the conversation mirror was asked to do, as it reads the committed changes. */
let mirrorWrites: string[] = [];
let mirrorDeletes: string[] = [];
let stopMirror = () => {};

beforeEach(async () => {
  db = await freshCurrentDatabase();
  clock = 1_000;
  idSeq = 0;
  setClock(() => clock);
  setIdFactory(() => `id${++idSeq}`);
  mirrorWrites = [];
  mirrorDeletes = [];
  stopMirror = subscribeToChanges((batch) => {
    const { writes, deletes } = mirrorOperations(batch, currentDatabaseName());
    mirrorWrites.push(...writes);
    mirrorDeletes.push(...deletes);
  });
});

afterEach(() => {
  stopMirror();
  setClock();
  setIdFactory();
});

/** Makes every write of the given kind on a table throw, so the surrounding transaction aborts. */
function failOn(table: { hook: unknown }, kind: 'creating' | 'updating' | 'deleting'): void {
  (table.hook as (kind: string, fn: () => never) => void)(kind, () => {
    throw new Error('injected failure');
  });
}

describe('conversationRepo', () => {
  it('creates with the creation values, orders after the largest, and schedules the mirror', async () => {
    const a = await conversationRepo.create('A');
    expect(a).toEqual({
      id: 'id1',
      title: 'A',
      color: '',
      tags: [],
      pinned: false,
      aboveLine: true,
      draft: '',
      order: 1000,
      selectedFixedVersionId: null,
      createdAt: 1000,
      updatedAt: 1000,
    });
    expect(a).not.toHaveProperty('archived');
    await db.conversations.update('id1', { order: 5000, archived: true });
    const b = await conversationRepo.create('B', { color: 'red', tags: ['t'], selectedFixedVersionId: 'fx' });
    expect(b).toMatchObject({ order: 6000, color: 'red', tags: ['t'], selectedFixedVersionId: 'fx' });
    expect(await db.conversations.get(b.id)).toEqual(b);
    expect(mirrorWrites).toEqual(['id1', 'id2']);
  });

  it('lists above-line first, then by order, stable on equal orders', async () => {
    await db.conversations.bulkAdd([
      conv('d', { aboveLine: false, order: 1000 }),
      conv('c', { aboveLine: true, order: 2000 }),
      conv('b', { aboveLine: true, order: 1000 }),
      conv('a', { aboveLine: true, order: 1000, archived: true }),
    ]);
    expect((await conversationRepo.list()).map((c) => c.id)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('update stamps updatedAt and schedules the mirror; saveDraft stamps nothing; a missing id is no error', async () => {
    const c = await conversationRepo.create('A');
    clock = 2_000;
    await conversationRepo.update(c.id, { title: 'B', id: 'other' } as never);
    expect(await db.conversations.get(c.id)).toMatchObject({ title: 'B', updatedAt: 2_000 });
    expect(await db.conversations.get('other')).toBeUndefined();
    clock = 3_000;
    mirrorWrites = [];
    await conversationRepo.saveDraft(c.id, 'typed');
    expect(await db.conversations.get(c.id)).toMatchObject({ draft: 'typed', updatedAt: 2_000 });
    expect(mirrorWrites).toEqual([]);
    await expect(conversationRepo.update('missing', { title: 'x' })).resolves.toBeUndefined();
    await expect(conversationRepo.saveDraft('missing', 'x')).resolves.toBeUndefined();
    expect(await db.conversations.count()).toBe(1);
  });

  it('remove deletes messages and parked items and leaves one tombstone per record', async () => {
    const c = await conversationRepo.create('A');
    const other = await conversationRepo.create('B');
    const m1 = await messageRepo.create(c.id, 'one');
    const m2 = await messageRepo.create(c.id, 'two');
    const p = await parkedRepo.create(c.id, 'parked');
    const keep = await messageRepo.create(other.id, 'keep');
    mirrorWrites = [];
    clock = 9_000;
    await conversationRepo.remove(c.id);
    expect(await db.conversations.toCollection().primaryKeys()).toEqual([other.id]);
    expect(await db.messages.toCollection().primaryKeys()).toEqual([keep.id]);
    expect(await db.parkedItems.count()).toBe(0);
    const tombstones = await db.tombstones.toArray();
    expect(tombstones).toHaveLength(4);
    expect(tombstones.map((t) => t.key).sort()).toEqual(
      [`conversations:${c.id}`, `messages:${m1.id}`, `messages:${m2.id}`, `parked:${p.id}`].sort(),
    );
    expect(tombstones.every((t) => t.updatedAt === 9_000)).toBe(true);
    expect(await db.tombstones.get(`parked:${p.id}`)).toEqual({
      key: `parked:${p.id}`,
      collection: 'parked',
      id: p.id,
      updatedAt: 9_000,
    });
    expect(mirrorDeletes).toEqual([c.id]);
    // Its messages and parked items go with it: nothing is left to rewrite.
    expect(mirrorWrites).toEqual([]);
  });

  it('remove writes nothing when a step fails', async () => {
    const c = await conversationRepo.create('A');
    await messageRepo.create(c.id, 'one');
    await parkedRepo.create(c.id, 'p');
    failOn(db.tombstones, 'creating');
    await expect(conversationRepo.remove(c.id)).rejects.toThrow();
    expect(await db.conversations.count()).toBe(1);
    expect(await db.messages.count()).toBe(1);
    expect(await db.parkedItems.count()).toBe(1);
    expect(await db.tombstones.count()).toBe(0);
    expect(mirrorDeletes).toEqual([]);
  });

  it('remove on a database that is not the current one works there but removes no mirror file', async () => {
    const side = new KestoDatabase(`side-${Date.now()}-${Math.random()}`);
    await side.conversations.add(conv('s', {}));
    await side.messages.add(makeMessage('sm', 's'));
    await conversationRepo.remove('s', side);
    expect(await side.conversations.count()).toBe(0);
    expect(await side.messages.count()).toBe(0);
    expect(await side.tombstones.count()).toBe(2);
    expect(await db.tombstones.count()).toBe(0);
    expect(mirrorDeletes).toEqual([]);
    side.close();
  });

  it('a missing conversation still gets its tombstone', async () => {
    await conversationRepo.remove('ghost');
    expect(await db.tombstones.get('conversations:ghost')).toMatchObject({ id: 'ghost' });
  });

  it('reorder renumbers both zones without touching updatedAt or archived ones', async () => {
    await db.conversations.bulkAdd([
      conv('a', { order: 1000 }),
      conv('b', { order: 2000 }),
      conv('c', { order: 3000, aboveLine: false }),
      conv('z', { order: 4000, archived: true }),
    ]);
    mirrorWrites = [];
    clock = 50_000;
    await conversationRepo.reorder(['c', 'a'], ['b']);
    const rows = Object.fromEntries((await db.conversations.toArray()).map((c) => [c.id, c]));
    expect(rows.c).toMatchObject({ aboveLine: true, order: 1000, updatedAt: 1 });
    expect(rows.a).toMatchObject({ aboveLine: true, order: 2000, updatedAt: 1 });
    expect(rows.b).toMatchObject({ aboveLine: false, order: 3000, updatedAt: 1 });
    expect(rows.z).toMatchObject({ aboveLine: true, order: 4000, updatedAt: 1 });
    expect(mirrorWrites).toEqual([]);
  });

  it('reorder writes nothing when a step fails', async () => {
    await db.conversations.bulkAdd([conv('a', { order: 1000 }), conv('b', { order: 2000 })]);
    let updates = 0;
    db.conversations.hook('updating', () => {
      updates += 1;
      if (updates === 2) throw new Error('injected failure');
    });
    await expect(conversationRepo.reorder(['b', 'a'], [])).rejects.toThrow();
    expect((await db.conversations.toArray()).map((c) => c.order)).toEqual([1000, 2000]);
  });
});

describe('messageRepo and parkedRepo', () => {
  it('messages: order per conversation, list sorted, update stamps', async () => {
    const a = await conversationRepo.create('A');
    const b = await conversationRepo.create('B');
    const m1 = await messageRepo.create(a.id, 'x');
    await messageRepo.create(b.id, 'other');
    const m2 = await messageRepo.create(a.id, 'y');
    expect([m1.order, m2.order]).toEqual([1000, 2000]);
    expect(m1).toMatchObject({ conversationId: a.id, content: 'x', starred: false, createdAt: 1000 });
    await messageRepo.reorder([m2.id, m1.id]);
    expect((await messageRepo.listByConversation(a.id)).map((m) => m.content)).toEqual(['y', 'x']);
    clock = 7_000;
    await messageRepo.update(m1.id, { starred: true });
    expect(await db.messages.get(m1.id)).toMatchObject({ starred: true, updatedAt: 7_000 });
  });

  it('parked items read pinned first, then by order', async () => {
    await db.parkedItems.bulkAdd([
      parked('p1', { order: 1000 }),
      parked('p2', { order: 2000, pinned: true }),
      parked('p3', { order: 3000 }),
    ]);
    expect((await parkedRepo.listByConversation('c')).map((p) => p.order)).toEqual([2000, 1000, 3000]);
  });

  it('parked create needs its conversation and writes nothing without it', async () => {
    await expect(parkedRepo.create('missing', 'text')).rejects.toThrow('当前对话不存在，无法新增挂起');
    expect(await db.parkedItems.count()).toBe(0);
    expect(mirrorWrites).toEqual([]);
    const c = await conversationRepo.create('A');
    mirrorWrites = [];
    const p = await parkedRepo.create(c.id, 'text');
    expect(p).toEqual({
      id: p.id,
      conversationId: c.id,
      content: 'text',
      title: '',
      pinned: false,
      order: 1000,
      createdAt: 1000,
      updatedAt: 1000,
    });
    expect((await parkedRepo.create(c.id, 'second', 'T')).order).toBe(2000);
    expect(mirrorWrites).toEqual([c.id, c.id]);
  });

  it.each([['messages', messageRepo, 'messages'] as const, ['parked', parkedRepo, 'parked'] as const])(
    '%s: reorder gives one shared updatedAt; remove leaves a tombstone',
    async (_, repo, collection) => {
      const c = await conversationRepo.create('A');
      const first = await repo.create(c.id, 'one');
      const second = await repo.create(c.id, 'two');
      clock = 4_000;
      await repo.reorder([second.id, first.id, 'unknown']);
      const table = collection === 'messages' ? db.messages : db.parkedItems;
      expect(await table.get(second.id)).toMatchObject({ order: 1000, updatedAt: 4_000 });
      expect(await table.get(first.id)).toMatchObject({ order: 2000, updatedAt: 4_000 });
      expect(await table.get('unknown')).toBeUndefined();
      clock = 5_000;
      await repo.remove(first.id);
      expect(await table.get(first.id)).toBeUndefined();
      expect(await db.tombstones.get(`${collection}:${first.id}`)).toMatchObject({
        collection,
        id: first.id,
        updatedAt: 5_000,
      });
    },
  );

  it.each([['messages', messageRepo] as const, ['parked', parkedRepo] as const])(
    '%s: remove and reorder write nothing when a step fails',
    async (_, repo) => {
      const c = await conversationRepo.create('A');
      const first = await repo.create(c.id, 'one');
      const second = await repo.create(c.id, 'two');
      failOn(db.tombstones, 'creating');
      await expect(repo.remove(first.id)).rejects.toThrow();
      const table = repo === messageRepo ? db.messages : db.parkedItems;
      expect(await table.count()).toBe(2);
      let updates = 0;
      table.hook('updating', () => {
        updates += 1;
        if (updates === 2) throw new Error('injected failure');
      });
      clock = 8_000;
      await expect(repo.reorder([second.id, first.id])).rejects.toThrow();
      expect(await table.get(second.id)).toMatchObject({ order: 2000, updatedAt: 1000 });
    },
  );

  it('creations join a caller transaction over their tables and roll back with it', async () => {
    const c = await conversationRepo.create('A');
    await expect(
      db.transaction('rw', db.messages, async () => {
        await messageRepo.create(c.id, 'inside', db);
        throw new Error('caller gave up');
      }),
    ).rejects.toThrow('caller gave up');
    await expect(
      db.transaction('rw', db.parkedItems, db.conversations, async () => {
        await parkedRepo.create(c.id, 'inside', '', db);
        throw new Error('caller gave up');
      }),
    ).rejects.toThrow('caller gave up');
    expect(await db.messages.count()).toBe(0);
    expect(await db.parkedItems.count()).toBe(0);
  });

  it('schedules the owning conversation for every change', async () => {
    const c = await conversationRepo.create('A');
    const m = await messageRepo.create(c.id, 'x');
    const p = await parkedRepo.create(c.id, 'y');
    mirrorWrites = [];
    // A write that changes nothing is no change; a new stamp makes each of these one.
    const steps = [
      () => messageRepo.update(m.id, { content: 'x2' }),
      () => messageRepo.reorder([m.id]),
      () => messageRepo.remove(m.id),
      () => parkedRepo.update(p.id, { pinned: true }),
      () => parkedRepo.reorder([p.id]),
      () => parkedRepo.remove(p.id),
    ];
    for (const step of steps) {
      clock += 1_000;
      await step();
    }
    expect(mirrorWrites).toEqual(Array(6).fill(c.id));
    mirrorWrites = [];
    await messageRepo.reorder([]);
    await messageRepo.remove('gone');
    await parkedRepo.update('gone', { title: 'x' });
    expect(mirrorWrites).toEqual([]);
  });
});

describe('fixedVersionRepo and favoriteRepo', () => {
  it('fixed versions: create orders last, list sorted, reorder shares one updatedAt', async () => {
    const a = await fixedVersionRepo.create('A', 'a');
    const b = await fixedVersionRepo.create('B', 'b');
    expect(a).toEqual({ id: a.id, name: 'A', content: 'a', order: 1000, updatedAt: 1000 });
    expect(b.order).toBe(2000);
    clock = 3_000;
    await fixedVersionRepo.reorder([b.id, a.id]);
    expect(await fixedVersionRepo.list()).toEqual([
      { ...b, order: 1000, updatedAt: 3_000 },
      { ...a, order: 2000, updatedAt: 3_000 },
    ]);
    clock = 4_000;
    await fixedVersionRepo.update(a.id, { content: 'new' });
    expect(await db.fixedVersions.get(a.id)).toMatchObject({ content: 'new', updatedAt: 4_000 });
  });

  it('removing a fixed version clears every reference to it in one go', async () => {
    await settingsRepo.get();
    const f = await fixedVersionRepo.create('F', 'f');
    const c1 = await conversationRepo.create('1', { selectedFixedVersionId: f.id });
    const c2 = await conversationRepo.create('2', { selectedFixedVersionId: f.id });
    const c3 = await conversationRepo.create('3', { selectedFixedVersionId: 'other' });
    await settingsRepo.update({ lastUsedFixedVersionId: f.id });
    mirrorWrites = [];
    clock = 6_000;
    await fixedVersionRepo.remove(f.id);
    expect(await db.fixedVersions.get(f.id)).toBeUndefined();
    expect(await db.tombstones.get(`fixedContents:${f.id}`)).toMatchObject({ collection: 'fixedContents' });
    for (const id of [c1.id, c2.id]) {
      expect(await db.conversations.get(id)).toMatchObject({
        selectedFixedVersionId: null,
        updatedAt: 6_000,
      });
    }
    expect(await db.conversations.get(c3.id)).toMatchObject({
      selectedFixedVersionId: 'other',
      updatedAt: 1000,
    });
    expect(await db.settings.get('app')).toMatchObject({ lastUsedFixedVersionId: null, updatedAt: 6_000 });
    expect(mirrorWrites).toEqual([]);
  });

  it('removing a fixed version writes nothing when a step fails', async () => {
    await settingsRepo.get();
    const f = await fixedVersionRepo.create('F', 'f');
    const c = await conversationRepo.create('1', { selectedFixedVersionId: f.id });
    await settingsRepo.update({ lastUsedFixedVersionId: f.id });
    failOn(db.settings, 'updating');
    await expect(fixedVersionRepo.remove(f.id)).rejects.toThrow();
    expect(await db.fixedVersions.get(f.id)).toBeDefined();
    expect(await db.tombstones.count()).toBe(0);
    expect(await db.conversations.get(c.id)).toMatchObject({ selectedFixedVersionId: f.id });
  });

  it('favourites: create, update, reorder, remove with tombstone, on the given database', async () => {
    const a = await favoriteRepo.create('A', 'a', db);
    const b = await favoriteRepo.create('B', 'b', db);
    expect([a.order, b.order]).toEqual([1000, 2000]);
    expect(a).toEqual({ id: a.id, title: 'A', content: 'a', order: 1000, updatedAt: 1000 });
    clock = 2_000;
    await favoriteRepo.reorder([b.id, a.id], db);
    expect((await favoriteRepo.list(db)).map((f) => [f.title, f.order, f.updatedAt])).toEqual([
      ['B', 1000, 2_000],
      ['A', 2000, 2_000],
    ]);
    await favoriteRepo.update(a.id, { title: 'A2' }, db);
    await favoriteRepo.remove(b.id, db);
    expect(await favoriteRepo.list(db)).toEqual([{ ...a, title: 'A2', updatedAt: 2_000, order: 2000 }]);
    expect(await db.tombstones.get(`favorites:${b.id}`)).toMatchObject({ id: b.id });
  });

  it('operations given a database write there, not to the current one', async () => {
    const side = new KestoDatabase(`side-${Date.now()}-${Math.random()}`);
    const f = await favoriteRepo.create('side', 'x', side);
    expect(await side.favorites.get(f.id)).toBeDefined();
    expect(await db.favorites.count()).toBe(0);
    await settingsRepo.get();
    await side.settings.put({ ...DEFAULT_SETTINGS });
    await settingsRepo.update({ editorFontSize: 30 }, side);
    expect(await side.settings.get('app')).toMatchObject({ editorFontSize: 30, updatedAt: 1000 });
    expect(await db.settings.get('app')).toMatchObject({ editorFontSize: 25 });
    side.close();
  });
});

describe('writeTombstone', () => {
  it('replaces an existing marker with a new time and without cloudDeleted', async () => {
    await db.tombstones.put({
      key: 'conversations:c',
      collection: 'conversations',
      id: 'c',
      updatedAt: 1,
      cloudDeleted: true,
    });
    clock = 77;
    await writeTombstone('conversations', 'c');
    expect(await db.tombstones.get('conversations:c')).toEqual({
      key: 'conversations:c',
      collection: 'conversations',
      id: 'c',
      updatedAt: 77,
    });
    expect(await db.tombstones.where('collection').equals('conversations').count()).toBe(1);
  });
});

const conv = (id: string, extra: Partial<Conversation>) => makeConversation(id, { order: 0, ...extra });

const parked = (id: string, extra: Partial<ParkedItem>) => makeParked(id, 'c', { order: 0, ...extra });
