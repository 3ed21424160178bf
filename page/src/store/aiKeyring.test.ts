import { afterEach, describe, expect, it, vi } from 'vitest';
import { type AiKeyring, createVaultKeyring, createWebKeyring } from './aiKeyring';

/** An in-memory stand-in for the host's vault commands, with the host's own refusals. */
function fakeVault() {
  const entries = new Map<string, string>();
  window.kestoHost = {
    async invoke(command: string, args?: Record<string, unknown>) {
      if (command === 'ai_key_read') return entries.get('ai') ?? null;
      if (command === 'ai_key_delete') return entries.delete('ai') && null;
      if (command === 'ai_key_write') {
        const token = String(args?.token ?? '');
        if (token === '' || new TextEncoder().encode(token).length > 8192) throw 'invalid_account_session';
        entries.set('ai', token);
        return null;
      }
      throw `unknown command ${command}`;
    },
  };
  return entries;
}

afterEach(() => {
  delete window.kestoHost;
  vi.restoreAllMocks();
});

let webCount = 0;
const keyrings: [string, () => { ring: AiKeyring; raw: () => Promise<string> }][] = [
  [
    'vault',
    () => {
      const entries = fakeVault();
      return { ring: createVaultKeyring(), raw: async () => entries.get('ai') ?? '' };
    },
  ],
  [
    'web',
    () => {
      webCount += 1;
      const name = `keyring-test-${webCount}`;
      return {
        ring: createWebKeyring(name),
        raw: async () => {
          const { default: Dexie } = await import('dexie');
          const db = new Dexie(name);
          await db.open();
          const rows = await db.table('sealedKeys').toArray();
          db.close();
          return JSON.stringify(rows.map((r) => Array.from(new Uint8Array(r.data))));
        },
      };
    },
  ],
];

describe.each(keyrings)('%s keyring', (_kind, make) => {
  it('keeps one key per database with its base URL, and forgets it on null', async () => {
    const { ring } = make();
    const a = { key: 'sk-a', baseUrl: 'https://a.test/v1' };
    const b = { key: 'sk-b', baseUrl: 'https://b.test/v1' };
    await Promise.all([ring.write('kesto-corpus', a), ring.write('kesto-corpus-u-1', b)]);
    expect(await ring.read('kesto-corpus')).toEqual(a);
    expect(await ring.read('kesto-corpus-u-1')).toEqual(b);
    await ring.write('kesto-corpus', null);
    expect(await ring.read('kesto-corpus')).toBeNull();
    expect(await ring.read('kesto-corpus-u-1')).toEqual(b);
    expect(await ring.read('never-written')).toBeNull();
  });
});

describe('web keyring', () => {
  it('stores no readable trace of the key, under a key that cannot be exported', async () => {
    const { ring, raw } = keyrings[1][1]();
    await ring.write('kesto-corpus', { key: 'sk-secret-123', baseUrl: 'https://a.test/v1' });
    const bytes = await raw();
    const asText = String.fromCharCode(...(JSON.parse(bytes) as number[][]).flat());
    expect(asText).not.toContain('sk-secret');

    const { default: Dexie } = await import('dexie');
    const db = new Dexie(`keyring-test-${webCount}`);
    await db.open();
    const [wrapping] = await db.table('wrappingKeys').toArray();
    db.close();
    expect(wrapping.key.extractable).toBe(false);
    await expect(globalThis.crypto.subtle.exportKey('raw', wrapping.key)).rejects.toThrow();
  });
});

describe('vault keyring', () => {
  it('an entry in another form is ignored, and the last key removed deletes the vault entry', async () => {
    const entries = fakeVault();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    entries.set('ai', 'sk-plain');
    const ring = createVaultKeyring();
    expect(await ring.read('kesto-corpus')).toBeNull();
    await ring.write('kesto-corpus', { key: 'k', baseUrl: 'https://a.test' });
    expect(JSON.parse(entries.get('ai') ?? '')).toEqual({
      v: 1,
      keys: { 'kesto-corpus': { key: 'k', baseUrl: 'https://a.test' } },
    });
    await ring.write('kesto-corpus', null);
    expect(entries.has('ai')).toBe(false);
  });

  it('a save the vault refuses fails and leaves the stored keys as they were', async () => {
    fakeVault();
    const ring = createVaultKeyring();
    await ring.write('kesto-corpus', { key: 'k', baseUrl: 'https://a.test' });
    await expect(ring.write('other', { key: 'x'.repeat(9000), baseUrl: 'https://a.test' })).rejects.toThrow(
      'invalid_account_session',
    );
    expect(await ring.read('kesto-corpus')).toEqual({ key: 'k', baseUrl: 'https://a.test' });
    expect(await ring.read('other')).toBeNull();
  });
});
