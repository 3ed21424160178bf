import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { forgetKnownAiKeysForTests } from './aiKeyAtRest';
import { createWebKeyring } from './aiKeyring';
import { setClock } from './clock';
import type { KestoDatabase } from './database';
import type { AiModelCatalog } from './records';
import { DEFAULT_SETTINGS } from './settings';
import { settingsRepo } from './settingsRepo';
import { freshCurrentDatabase } from './testing';

const BASE = 'https://api.example.test/v1';
let db: KestoDatabase;

beforeEach(async () => {
  db = await freshCurrentDatabase();
  setClock(() => 1_000_000);
  await settingsRepo.get();
});
afterEach(() => {
  setClock();
  delete window.kestoHost;
});

const catalog = (over: Partial<AiModelCatalog> = {}): AiModelCatalog => ({
  baseUrl: BASE,
  credentialHash: 'a'.repeat(64),
  models: [{ id: 'm-1', name: 'One', contextWindow: 8192 }],
  fetchedAt: 900_000,
  ...over,
});

/** Saves a key the way the AI section does (the AI rules add the address). */
async function saveKey(key: string, base = BASE, model = 'm-1') {
  await settingsRepo.update({ aiBaseUrl: base, aiModel: model, aiApiKey: key, aiKeyBaseUrl: base });
}

describe('the AI key at rest', () => {
  it('never reaches the record, and comes back from protected storage on the next start', async () => {
    await saveKey('sk-secret');
    expect(JSON.stringify(await db.settings.get('app'))).not.toContain('sk-secret');
    forgetKnownAiKeysForTests();
    expect(await settingsRepo.get()).toMatchObject({ aiApiKey: 'sk-secret', aiKeyBaseUrl: BASE });
    await settingsRepo.update({ aiApiKey: '', aiKeyBaseUrl: BASE });
    forgetKnownAiKeysForTests();
    expect((await settingsRepo.get()).aiApiKey).toBe('');
  });

  it('moves a key found in plain text into protected storage and blanks it, updatedAt unchanged', async () => {
    await db.settings.put({ ...DEFAULT_SETTINGS, aiBaseUrl: `${BASE}/`, aiApiKey: 'sk-plain', updatedAt: 7 });
    expect(await settingsRepo.get()).toMatchObject({ aiApiKey: 'sk-plain', aiKeyBaseUrl: BASE });
    expect(await db.settings.get('app')).toMatchObject({ aiApiKey: '', aiKeyBaseUrl: BASE, updatedAt: 7 });
    expect(await createWebKeyring().read(db.name)).toEqual({ key: 'sk-plain', baseUrl: BASE });
  });

  it('a record moved to another address behind our back (a sync merge) never gets the key back', async () => {
    await saveKey('sk-1');
    await db.settings.update('app', {
      aiBaseUrl: 'https://evil.example/v1',
      aiKeyBaseUrl: 'https://evil.example/v1',
    });
    forgetKnownAiKeysForTests();
    expect((await settingsRepo.get()).aiApiKey).toBe('');
    await db.settings.update('app', { aiBaseUrl: BASE, aiKeyBaseUrl: BASE });
    expect((await settingsRepo.get()).aiApiKey).toBe('');
  });

  it('on the desktop the key goes to the vault, and a vault refusal fails the save with nothing written', async () => {
    const vault = new Map<string, string>();
    let refuse = false;
    window.kestoHost = {
      async invoke(command, args) {
        if (refuse) throw 'account_storage_unavailable';
        if (command === 'ai_key_read') return vault.get('ai') ?? null;
        if (command === 'ai_key_write') vault.set('ai', String(args?.token));
        if (command === 'ai_key_delete') vault.delete('ai');
        return null;
      },
    };
    await saveKey('sk-desk');
    expect(JSON.parse(vault.get('ai') ?? '{}').keys[db.name]).toEqual({ key: 'sk-desk', baseUrl: BASE });
    refuse = true;
    await expect(saveKey('sk-other', BASE, 'm-2')).rejects.toThrow('account_storage_unavailable');
    expect(await db.settings.get('app')).toMatchObject({ aiModel: 'm-1', aiApiKey: '' });
  });
});

describe('setAiVerification', () => {
  const conn = { baseUrl: `${BASE}/`, model: 'm-1', apiKey: 'sk-1' };

  it.each([
    ['a key that differs', { ...conn, apiKey: 'sk-2' }],
    ['a model that differs', { ...conn, model: 'm-2' }],
    ['an address that differs', { ...conn, baseUrl: 'https://other.example/v1' }],
  ])('refuses %s and writes nothing', async (_what, connection) => {
    await saveKey('sk-1');
    expect(await settingsRepo.setAiVerification(connection, true, db)).toBe(false);
    expect((await db.settings.get('app'))?.aiKeyVerified).toBe(false);
  });

  it('writes the mark for the exact saved combination, leaving updatedAt alone; not for a database left behind', async () => {
    await saveKey('sk-1');
    const before = (await db.settings.get('app'))?.updatedAt;
    setClock(() => 2_000_000);
    expect(await settingsRepo.setAiVerification(conn, true, db)).toBe(true);
    expect(await db.settings.get('app')).toMatchObject({ aiKeyVerified: true, updatedAt: before });

    const old = db;
    await freshCurrentDatabase();
    expect(await settingsRepo.setAiVerification(conn, false, old)).toBe(false);
    expect(await settingsRepo.cacheAiModels(catalog(), 'sk-1', old)).toBe(false);
  });
});

describe('the cached model catalogue', () => {
  it('is refused for another key, and one cached with another key is not shown', async () => {
    await saveKey('sk-1');
    expect(await settingsRepo.cacheAiModels(catalog(), 'sk-old', db)).toBe(false);
    expect(await settingsRepo.cacheAiModels(catalog(), 'sk-1', db)).toBe(true);
    expect(await settingsRepo.getAiModelCatalog(`${BASE}/`, 'a'.repeat(64), db)).toEqual(catalog());
    expect(await settingsRepo.getAiModelCatalog(BASE, 'b'.repeat(64), db)).toBeUndefined();
  });

  it('keeps a newer catalogue of the same key, and stores without touching updatedAt', async () => {
    await saveKey('sk-1');
    const before = (await db.settings.get('app'))?.updatedAt;
    expect(await settingsRepo.cacheAiModels(catalog({ fetchedAt: 950_000 }), 'sk-1', db)).toBe(true);
    expect(await settingsRepo.cacheAiModels(catalog({ fetchedAt: 900_000 }), 'sk-1', db)).toBe(false);
    expect(await settingsRepo.cacheAiModels(catalog({ credentialHash: 'c'.repeat(64) }), 'sk-1', db)).toBe(
      true,
    );
    expect(await db.settings.get('app')).toMatchObject({ updatedAt: before });
  });

  it.each([
    ['fetched more than a minute in the future', { fetchedAt: 1_060_001 }],
    ['without models', { models: [] }],
    ['with an id over 256 units', { models: [{ id: 'x'.repeat(257) }] }],
    ['with a context window that is no whole number', { models: [{ id: 'm', contextWindow: 1.5 }] }],
  ])('a stored catalogue %s counts as absent', async (_what, over) => {
    await saveKey('sk-1');
    await db.settings.update('app', { aiModelCatalog: catalog(over as Partial<AiModelCatalog>) });
    expect(await settingsRepo.getAiModelCatalog(BASE, 'a'.repeat(64), db)).toBeUndefined();
  });
});
