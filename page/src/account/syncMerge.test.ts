import { beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, type KestoDatabase, makeTombstone, type Settings, setClock } from '../store';
import { freshCurrentDatabase } from '../store/testing';
import { mergePulledData } from './syncMerge';
import { buildSyncPayload } from './syncPayload';

let db: KestoDatabase;

beforeEach(async () => {
  db = await freshCurrentDatabase();
});

const conversation = (id: string, updatedAt: number) => ({
  id,
  title: id,
  color: '',
  tags: [],
  pinned: false,
  aboveLine: true,
  draft: '',
  order: 1000,
  selectedFixedVersionId: null,
  createdAt: 1,
  updatedAt,
});
const message = (id: string, conversationId: string, updatedAt: number) => ({
  id,
  conversationId,
  content: id,
  starred: false,
  order: 1000,
  createdAt: 1,
  updatedAt,
});
const favorite = (id: string, title: string, updatedAt: number) => ({
  id,
  title,
  content: '',
  order: 1000,
  updatedAt,
});

describe('merging a pull', () => {
  it('keeps a locally deleted conversation deleted and gives its pulled messages and parked drafts tombstones', async () => {
    await db.tombstones.put(makeTombstone('conversations', 'c1', 100));
    await db.messages.put(message('m-old', 'c1', 50));
    await mergePulledData(
      {
        conversations: [conversation('c1', 500), conversation('c2', 500)],
        messages: [message('m1', 'c1', 300), message('m2', 'c2', 300)],
        parked: [
          {
            id: 'p1',
            conversationId: 'c1',
            content: '',
            title: '',
            pinned: false,
            order: 1,
            createdAt: 1,
            updatedAt: 30,
          },
        ],
      },
      db,
    );
    expect(await db.conversations.toCollection().primaryKeys()).toEqual(['c2']);
    expect(await db.messages.toCollection().primaryKeys()).toEqual(['m2']);
    expect(await db.parkedItems.count()).toBe(0);
    const tombstones = Object.fromEntries((await db.tombstones.toArray()).map((t) => [t.key, t.updatedAt]));
    expect(tombstones).toEqual({
      'conversations:c1': 100,
      'messages:m1': 300,
      'messages:m-old': 100,
      'parked:p1': 100,
    });
  });

  it.each([
    [
      'a newer remote edit brings a deleted favourite back',
      100,
      favorite('f', 'remote', 200),
      'remote',
      false,
    ],
    ['an older remote edit leaves it deleted', 100, favorite('f', 'remote', 50), undefined, true],
  ])('%s', async (_name, deletedAt, entry, title, tombstoneStays) => {
    await db.tombstones.put(makeTombstone('favorites', 'f', deletedAt));
    await mergePulledData({ favorites: [entry] }, db);
    expect((await db.favorites.get('f'))?.title).toBe(title);
    expect(Boolean(await db.tombstones.get('favorites:f'))).toBe(tombstoneStays);
  });

  it.each([
    ['as old as the local favourite deletes it', 100, undefined],
    ['older than the local favourite leaves it', 150, 'local'],
  ])('a remote deletion %s', async (_name, localTime, title) => {
    await db.favorites.put(favorite('f', 'local', localTime));
    await mergePulledData({ favorites: [{ id: 'f', updatedAt: 100, deleted: true }] }, db);
    expect((await db.favorites.get('f'))?.title).toBe(title);
    expect((await db.tombstones.get('favorites:f'))?.updatedAt).toBe(100);
  });

  it('a remote conversation deletion removes it with everything in it and counts as deleted in the cloud', async () => {
    await db.conversations.put(conversation('c', 900));
    await db.messages.put(message('m', 'c', 950));
    await mergePulledData({ conversations: [{ id: 'c', updatedAt: 10, deleted: true }] }, db);
    expect(await db.conversations.count()).toBe(0);
    expect(await db.messages.count()).toBe(0);
    expect(await db.tombstones.get('conversations:c')).toMatchObject({ updatedAt: 10, cloudDeleted: true });
    expect((await db.tombstones.get('messages:m'))?.updatedAt).toBe(950);
  });

  it('stores only objects with a text id, and never a prototype key', async () => {
    const pulled = JSON.parse(
      '{"favorites":[{"id":"ok","title":"t","updatedAt":5,"__proto__":{"polluted":true},"nested":{"constructor":{"x":1},"keep":1}},' +
        '{"id":7,"updatedAt":5},"text",null,[{"id":"inside-array"}],{"title":"no id"}]}',
    );
    await mergePulledData(pulled, db);
    const stored = (await db.favorites.toArray()) as unknown as Record<string, unknown>[];
    expect(stored).toEqual([{ id: 'ok', title: 't', updatedAt: 5, nested: { keep: 1 } }]);
    expect(Object.hasOwn(stored[0], '__proto__')).toBe(false);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('takes newer settings but keeps the machine-local keys; another AI address clears the key', async () => {
    const local: Settings = {
      ...DEFAULT_SETTINGS,
      aiBaseUrl: 'https://api.deepseek.com/v1',
      aiApiKey: 'sk-local',
      aiKeyVerified: true,
      aiKeyBaseUrl: 'https://api.deepseek.com/v1',
      aiModelCatalog: {
        baseUrl: 'https://api.deepseek.com/v1',
        credentialHash: 'h',
        models: [],
        fetchedAt: 1,
      },
      cloudSyncEnabled: true,
      editorFontSize: 16,
      updatedAt: 100,
    };
    await db.settings.put(local);
    const remote = {
      ...local,
      id: 'settings',
      editorFontSize: 30,
      aiApiKey: 'sk-remote',
      cloudSyncEnabled: false,
    };

    await mergePulledData({ settings: [{ ...remote, updatedAt: 50, editorFontSize: 99 }] }, db);
    expect((await db.settings.get('app'))?.editorFontSize).toBe(16);

    await mergePulledData({ settings: [{ ...remote, updatedAt: 200 }] }, db);
    expect(await db.settings.get('app')).toMatchObject({
      editorFontSize: 30,
      aiApiKey: 'sk-local',
      aiKeyVerified: true,
      cloudSyncEnabled: true,
      aiModelCatalog: local.aiModelCatalog,
      updatedAt: 200,
    });

    await mergePulledData(
      { settings: [{ ...remote, updatedAt: 300, aiBaseUrl: 'https://api.openai.com/v1/' }] },
      db,
    );
    expect(await db.settings.get('app')).toMatchObject({
      aiBaseUrl: 'https://api.openai.com/v1/',
      aiApiKey: '',
      aiKeyVerified: false,
      aiKeyBaseUrl: 'https://api.openai.com/v1',
    });
  });
});

describe('building a push', () => {
  it('sends every record and tombstone, stamps records without a time, and never the machine-local settings', async () => {
    setClock(() => 777);
    try {
      await db.favorites.put({ id: 'old', title: 'import', content: '', order: 1 } as never);
      await db.conversations.put(conversation('c', 5));
      await db.tombstones.put(makeTombstone('messages', 'gone', 9));
      await db.settings.put({
        ...DEFAULT_SETTINGS,
        aiApiKey: 'sk-secret',
        aiKeyBaseUrl: 'x',
        cloudSyncEnabled: true,
      });

      const payload = await buildSyncPayload(db);
      expect(payload.favorites).toEqual([
        { id: 'old', title: 'import', content: '', order: 1, updatedAt: 777 },
      ]);
      expect((await db.favorites.get('old'))?.updatedAt).toBe(777);
      expect(payload.conversations).toEqual([conversation('c', 5)]);
      expect(payload.messages).toEqual([{ id: 'gone', updatedAt: 9, deleted: true }]);
      const [settings] = payload.settings as Record<string, unknown>[];
      expect(settings).toMatchObject({
        id: 'settings',
        updatedAt: 777,
        aiBaseUrl: DEFAULT_SETTINGS.aiBaseUrl,
      });
      for (const key of ['aiApiKey', 'aiKeyVerified', 'aiKeyBaseUrl', 'aiModelCatalog', 'cloudSyncEnabled']) {
        expect(settings).not.toHaveProperty(key);
      }
      expect(JSON.stringify(payload)).not.toContain('sk-secret');
    } finally {
      setClock(() => Date.now());
    }
  });
});
