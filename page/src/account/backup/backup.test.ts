import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  type ChangeBatch,
  type Conversation,
  DEFAULT_SETTINGS,
  type KestoDatabase,
  type Message,
  type ParkedItem,
  setClock,
  subscribeToChanges,
  writeTombstone,
} from '../../store';
import { freshCurrentDatabase } from '../../store/testing';
import { type DataJobs, inThreadDataJobs } from '../dataWork';
import { importBackupFile } from './actions';
import { createBackupFeature } from './backupFeature';
import { buildBackup, serializeBackup } from './exportJson';
import { buildMarkdownExport } from './exportMarkdown';
import {
  backupFileName,
  IMPORT_NOT_JSON,
  IMPORT_WRONG_FORMAT,
  isBackupFile,
  markdownFileName,
} from './format';
import { importBackup } from './importBackup';
import { DOWNLOAD_SAVED_EVENT } from './savedDownload';
import { MAX_NESTING, nestingWithin } from './shape';

let db: KestoDatabase;

beforeEach(async () => {
  db = await freshCurrentDatabase();
  setClock(() => Date.UTC(2025, 4, 6, 23, 59, 59, 999));
});

afterEach(() => setClock());

function conv(id: string, fields: Partial<Conversation> = {}): Conversation {
  return {
    id,
    title: `T-${id}`,
    color: '',
    tags: [],
    pinned: false,
    aboveLine: true,
    draft: '',
    order: 1000,
    selectedFixedVersionId: null,
    createdAt: 1,
    updatedAt: 2,
    ...fields,
  };
}

function msg(id: string, conversationId: string, order: number, content: string): Message {
  return { id, conversationId, content, starred: false, order, createdAt: 3, updatedAt: 4 };
}

function parked(id: string, conversationId: string, order: number, content: string): ParkedItem {
  return { id, conversationId, content, title: '', pinned: false, order, createdAt: 5, updatedAt: 6 };
}

const SECRET_SETTINGS = {
  ...DEFAULT_SETTINGS,
  aiApiKey: 'sk-local-secret',
  aiKeyVerified: true,
  aiKeyBaseUrl: 'https://api.example.invalid/v1',
  aiModelCatalog: {
    baseUrl: 'https://api.example.invalid/v1',
    credentialHash: 'h',
    models: [],
    fetchedAt: 9,
  },
  cloudSyncEnabled: true,
  updatedAt: 77,
};

async function seedLibrary(): Promise<void> {
  await db.conversations.bulkPut([conv('b', { tags: ['x', 'y'] }), conv('a', { archived: true })]);
  await db.messages.bulkPut([msg('m2', 'a', 2000, 'two'), msg('m1', 'a', 1000, 'one')]);
  await db.parkedItems.put(parked('p1', 'b', 1000, 'later'));
  await db.fixedVersions.put({ id: 'f1', name: '常规', content: 'rules', order: 1000, updatedAt: 8 });
  await db.favorites.put({ id: 'fav1', title: 'snip', content: 'text', order: 1000, updatedAt: 9 });
  await db.settings.put(SECRET_SETTINGS);
  await writeTombstone('conversations', 'gone', db);
}

async function snapshot(): Promise<Record<string, unknown[]>> {
  const out: Record<string, unknown[]> = {};
  for (const table of db.tables) out[table.name] = await table.toArray();
  return out;
}

describe('JSON export', () => {
  it('holds every record in key order with the fields in file order, and no AI secrets or tombstones', async () => {
    await seedLibrary();
    const backup = await buildBackup();
    expect(Object.keys(backup)).toEqual([
      'schema',
      'version',
      'exportedAt',
      'conversations',
      'messages',
      'parkedItems',
      'fixedVersions',
      'favorites',
      'settings',
    ]);
    expect(backup).toMatchObject({
      schema: 'kesto-corpus',
      version: 1,
      exportedAt: Date.UTC(2025, 4, 6, 23, 59, 59, 999),
    });
    expect(backup.conversations.map((c) => c.id)).toEqual(['a', 'b']);
    expect(backup.messages.map((m) => m.id)).toEqual(['m1', 'm2']);
    const { aiKeyBaseUrl: _u, aiModelCatalog: _c, ...kept } = SECRET_SETTINGS;
    expect(backup.settings).toEqual({ ...kept, aiApiKey: '', aiKeyVerified: false });
    // The cleared fields stay where the record has them.
    expect(Object.keys(backup.settings ?? {})).toEqual(Object.keys(kept));

    const text = serializeBackup(backup);
    expect(text).toBe(JSON.stringify(backup, null, 2));
    expect(text).toContain('\n  "schema": "kesto-corpus",\n');
    for (const secret of ['sk-local-secret', 'aiKeyBaseUrl', 'aiModelCatalog', 'gone'])
      expect(text).not.toContain(secret);
  });

  it('writes null settings for a database without a settings record', async () => {
    expect((await buildBackup()).settings).toBeNull();
  });

  it('names files by the UTC day of the export', () => {
    const lateUtc = Date.UTC(2025, 11, 31, 23, 30);
    expect(backupFileName(lateUtc)).toBe('kesto-corpus-2025-12-31.json');
    expect(markdownFileName(lateUtc + 3_600_000)).toBe('kesto-corpus-2026-01-01.md');
  });
});

describe('Markdown export', () => {
  it('lists conversations by order with their messages, then their parked drafts', async () => {
    await db.conversations.bulkPut([
      conv('z', { title: 'First', order: 1000, aboveLine: false }),
      conv('y', { title: 'Second', order: 2000, archived: true }),
      conv('x', { title: '', order: 3000 }),
    ]);
    await db.messages.bulkPut([
      msg('m1', 'z', 2000, 'B'),
      msg('m2', 'z', 1000, 'A'),
      msg('m3', 'y', 1000, 'C'),
    ]);
    await db.parkedItems.bulkPut([
      { ...parked('p1', 'z', 2000, 'Q'), pinned: true },
      parked('p2', 'z', 1000, 'P'),
      parked('p3', 'x', 1000, 'R'),
    ]);
    expect(await buildMarkdownExport()).toBe(
      [
        '## First',
        '',
        'A',
        '',
        '---',
        '',
        'B',
        '',
        '### 挂起',
        '',
        'P',
        '',
        '---',
        '',
        'Q',
        '',
        '## Second',
        '',
        'C',
        '',
        '## ',
        '',
        '### 挂起',
        '',
        'R',
      ].join('\n'),
    );
  });

  it('is the single heading line for a conversation without messages or parked drafts', async () => {
    await db.conversations.put(conv('solo', { title: 'Alone' }));
    expect(await buildMarkdownExport()).toBe('## Alone');
  });
});

function backupText(fields: Record<string, unknown> = {}): string {
  return JSON.stringify({
    schema: 'kesto-corpus',
    version: 1,
    exportedAt: 0,
    conversations: [],
    messages: [],
    parkedItems: [],
    fixedVersions: [],
    favorites: [],
    settings: null,
    ...fields,
  });
}

describe('import', () => {
  it('merges an export of the same database onto itself, reporting the total and writing nothing', async () => {
    await seedLibrary();
    const before = await snapshot();
    const text = serializeBackup(await buildBackup());
    const batches: ChangeBatch[] = [];
    const unsubscribe = subscribeToChanges((batch) => batches.push(batch));
    try {
      expect(await importBackup(text)).toBe(2 + 2 + 1 + 1 + 1);
    } finally {
      unsubscribe();
    }
    expect(await snapshot()).toEqual(before);
    expect(batches).toEqual([]);
  });

  it('adds new records and replaces changed ones in one marked write, keeps the rest and the tombstones', async () => {
    await seedLibrary();
    const text = backupText({
      conversations: [
        conv('gone', { title: 'back' }),
        conv('a', { title: 'from file' }),
        // The last record of an id is the one that counts, even when it equals the stored one.
        conv('b', { title: 'overtaken' }),
        conv('b', { tags: ['x', 'y'] }),
      ],
      favorites: undefined,
    });
    const batches: ChangeBatch[] = [];
    const unsubscribe = subscribeToChanges((batch) => batches.push(batch));
    try {
      expect(await importBackup(text)).toBe(4);
    } finally {
      unsubscribe();
    }
    expect((await db.conversations.toArray()).map((c) => [c.id, c.title])).toEqual([
      ['a', 'from file'],
      ['b', 'T-b'],
      ['gone', 'back'],
    ]);
    expect(await db.tombstones.get('conversations:gone')).toBeDefined();
    expect(await db.favorites.count()).toBe(1);
    // Marked as a bulk write, so the mirror does not take it for ordinary changes.
    expect(batches.map((b) => [b.origin, b.changes.map((c) => c.id)])).toEqual([
      ['backupImport', ['gone', 'a']],
    ]);
  });

  it('never changes an existing settings record, and fills a missing one without the AI secrets', async () => {
    await db.settings.put(SECRET_SETTINGS);
    const fileSettings = { ...SECRET_SETTINGS, id: 'other', aiApiKey: 'sk-from-file', editorFontSize: 40 };
    await importBackup(backupText({ settings: fileSettings }));
    expect(await db.settings.toArray()).toEqual([SECRET_SETTINGS]);

    await db.settings.clear();
    await importBackup(backupText({ settings: fileSettings }));
    const stored = await db.settings.toArray();
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ id: 'app', editorFontSize: 40, aiApiKey: '', aiKeyVerified: false });
    expect(stored[0]).not.toHaveProperty('aiKeyBaseUrl');
    expect(stored[0]).not.toHaveProperty('aiModelCatalog');
  });

  const deep = `${'['.repeat(MAX_NESTING + 1)}${']'.repeat(MAX_NESTING + 1)}`;
  const refusals: Array<[string, string, string]> = [
    ['truncated JSON', backupText().slice(0, -3), IMPORT_NOT_JSON],
    ['another schema', backupText({ schema: 'kesto-corpus-v2' }), IMPORT_WRONG_FORMAT],
    ['no fixedVersions', backupText({ fixedVersions: undefined }), IMPORT_WRONG_FORMAT],
    ['a JSON array', '[]', IMPORT_WRONG_FORMAT],
    ['favourites that are no list', backupText({ favorites: {} }), IMPORT_WRONG_FORMAT],
    [
      'nesting far deeper than a backup',
      `{"schema":"kesto-corpus","conversations":${deep}}`,
      IMPORT_WRONG_FORMAT,
    ],
    [
      'a record without id',
      backupText({ messages: [{ conversationId: 'a', content: 'x' }] }),
      IMPORT_WRONG_FORMAT,
    ],
    ['an id with a slash', backupText({ conversations: [conv('ok'), conv('../x')] }), IMPORT_WRONG_FORMAT],
    ['a blank id', backupText({ favorites: [{ id: '  ', title: '', content: '' }] }), IMPORT_WRONG_FORMAT],
    [
      'tags that are no list of text',
      backupText({ conversations: [conv('c', { tags: 'x' as never })] }),
      IMPORT_WRONG_FORMAT,
    ],
    ['a record that is a list', backupText({ parkedItems: [['id', 'p']] }), IMPORT_WRONG_FORMAT],
    ['settings of the wrong shape', backupText({ settings: { panelWidths: 'wide' } }), IMPORT_WRONG_FORMAT],
  ];

  it.each(refusals)('refuses %s with its message and writes nothing', async (_case, text, message) => {
    await db.settings.clear();
    const before = await snapshot();
    // Every refused file also carries valid records, so a partial write would show.
    const withValid = text.replace(
      '"conversations":[]',
      `"conversations":[${JSON.stringify(conv('valid'))}]`,
    );
    await expect(importBackup(withValid)).rejects.toThrow(message);
    expect(await snapshot()).toEqual(before);
  });

  it('drops prototype keys instead of storing them', async () => {
    const text = backupText({ conversations: [conv('c')] }).replace(
      '"id":"c"',
      '"__proto__":{"polluted":1},"id":"c"',
    );
    expect(await importBackup(text)).toBe(1);
    const stored = await db.conversations.get('c');
    expect(Object.keys(stored ?? {})).not.toContain('__proto__');
    expect((stored as unknown as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe('progress of a long export or import', () => {
  /** Every report, checked to start at 0 of the total, never go back, and end at the total. */
  function recorder() {
    const seen: [number, number][] = [];
    const onProgress = (done: number, total: number) => seen.push([done, total]);
    const check = (total: number) => {
      expect(seen[0]).toEqual([0, total]);
      expect(seen.at(-1)).toEqual([total, total]);
      for (let i = 1; i < seen.length; i += 1) {
        expect(seen[i][1]).toBe(total);
        expect(seen[i][0]).toBeGreaterThanOrEqual(seen[i - 1][0]);
      }
      return seen.length;
    };
    return { onProgress, check };
  }

  async function seedMessages(count: number): Promise<void> {
    await db.conversations.put(conv('c'));
    await db.messages.bulkPut(
      Array.from({ length: count }, (_, i) => msg(`m${String(i).padStart(6, '0')}`, 'c', i, `#${i}`)),
    );
  }

  it('an export counts every record read and still holds every record in key order', async () => {
    await seedMessages(45_000);
    const { onProgress, check } = recorder();
    const backup = await buildBackup(db, onProgress);
    // Read a page at a time, so a large table moves the count more than once.
    expect(check(45_001)).toBeGreaterThan(3);
    expect(backup.messages).toHaveLength(45_000);
    expect(backup.messages.map((m) => m.id)).toEqual([...backup.messages.map((m) => m.id)].sort());
    expect(serializeBackup(backup)).toBe(serializeBackup(await buildBackup(db)));
  });

  it('an import counts every record of the file as it writes them in its one transaction', async () => {
    await seedMessages(25_000);
    const text = serializeBackup(await buildBackup(db));
    await db.messages.clear();
    const { onProgress, check } = recorder();
    expect(await importBackup(text, db, onProgress)).toBe(25_001);
    expect(check(25_001)).toBeGreaterThan(3);
    expect(await db.messages.count()).toBe(25_000);
  });

  it('a Markdown export counts the records it reads and reads the same as without counting', async () => {
    await seedMessages(100);
    const { onProgress, check } = recorder();
    expect(await buildMarkdownExport(db, onProgress)).toBe(await buildMarkdownExport(db));
    check(101);
  });
});

describe('isBackupFile and the nesting check', () => {
  it.each([
    [{ schema: 'kesto-corpus', conversations: [], messages: [], parkedItems: [], fixedVersions: [] }, true],
    [{ schema: 'kesto-corpus', conversations: [], messages: [], parkedItems: [], fixedVersions: {} }, false],
    [{ schema: 'Kesto-corpus', conversations: [], messages: [], parkedItems: [], fixedVersions: [] }, false],
    [null, false],
  ])('%j → %s', (value, expected) => {
    expect(isBackupFile(value)).toBe(expected);
  });

  it('counts brackets outside strings only, escaped quotes included', () => {
    expect(nestingWithin('[[1]]', 2)).toBe(true);
    expect(nestingWithin('[[[1]]]', 2)).toBe(false);
    expect(nestingWithin('[{"a":"[[[[\\"[[[["}]', 2)).toBe(true);
    expect(nestingWithin('["\\\\",[[1]]]', 2)).toBe(false);
  });
});

describe('importing a picked file', () => {
  const target = () => ({ reloadAll: vi.fn(async () => {}), showToast: vi.fn() });

  it('merges, reloads, then says how many records were merged', async () => {
    const t = target();
    await importBackupFile(new Blob([backupText({ conversations: [conv('c1'), conv('c2')] })]), t);
    expect(t.reloadAll).toHaveBeenCalledOnce();
    expect(t.showToast).toHaveBeenCalledWith('导入成功，合并 2 条记录', 'success');
  });

  it.each([
    ['an unreadable file', { text: () => Promise.reject(new Error('io')) }, undefined, '读取文件失败'],
    ['a refused file', new Blob(['{']), undefined, IMPORT_NOT_JSON],
    ['a failure without a message', new Blob([backupText()]), new Error(''), '导入失败'],
  ])('reports %s as an error toast', async (_case, file, reloadError, message) => {
    const t = target();
    if (reloadError) t.reloadAll.mockRejectedValueOnce(reloadError);
    await importBackupFile(file as Blob, t);
    expect(t.showToast).toHaveBeenCalledWith(message, 'error');
  });
});

describe('a finished export', () => {
  it('offers the file, then says where the desktop host saved it', async () => {
    await seedLibrary();
    const offered: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      offered.push(blob as Blob);
      return 'blob:export';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const feature = createBackupFeature({ reloadAll: async () => {}, showToast: () => {} });
    feature.exportJson();
    await vi.waitFor(() => expect(feature.status.getState().lastExport).not.toBeNull());
    expect(feature.status.getState().lastExport).toEqual({
      fileName: 'kesto-corpus-2025-05-06.json',
      folder: null,
    });
    expect(JSON.parse(await offered[0].text())).toEqual(await buildBackup());

    const saved = (path: string) =>
      window.dispatchEvent(new CustomEvent(DOWNLOAD_SAVED_EVENT, { detail: { path } }));
    saved('/home/u/Downloads/another-file.json');
    expect(feature.status.getState().lastExport?.folder).toBeNull();
    saved('/home/u/Downloads/kesto-corpus-2025-05-06 (1).json');
    expect(feature.status.getState().lastExport).toEqual({
      fileName: 'kesto-corpus-2025-05-06 (1).json',
      folder: '/home/u/Downloads',
    });
    vi.restoreAllMocks();
  });

  it('is forgotten when the library is left, even one still running then', async () => {
    await seedLibrary();
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:export');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const inThread = inThreadDataJobs();
    let release = () => {};
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    const jobs: DataJobs = {
      ...inThread,
      exportJson: async (database, onProgress) => {
        await held;
        return inThread.exportJson(database, onProgress);
      },
    };
    const feature = createBackupFeature({ reloadAll: async () => {}, showToast: () => {} }, jobs);
    feature.exportMarkdown();
    await vi.waitFor(() => expect(feature.status.getState().lastExport).not.toBeNull());
    feature.endForSwitch();
    expect(feature.status.getState().lastExport).toBeNull();

    const clicked = vi.spyOn(HTMLAnchorElement.prototype, 'click');
    feature.exportJson();
    feature.endForSwitch();
    release();
    await vi.waitFor(() => expect(clicked).toHaveBeenCalled());
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(feature.status.getState()).toEqual({ progress: null, lastExport: null });
    vi.restoreAllMocks();
  });
});
