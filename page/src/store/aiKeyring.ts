import Dexie, { type Table } from 'dexie';
import { invokeHost, isDesktop } from '../host/runtime';

/**
 * Where the AI key rests, per library database, outside the settings record: the settings record
 * travels (sync, backup) and the key must not. The key is stored with the base URL it was
 * entered for, so a record whose address changed behind our back never gets it back.
 */
export interface StoredAiKey {
  key: string;
  /** The normalised base URL the key belongs to. */
  baseUrl: string;
}

export interface AiKeyring {
  read(database: string): Promise<StoredAiKey | null>;
  /** Stores the key of a database; null removes it. */
  write(database: string, value: StoredAiKey | null): Promise<void>;
}

function isStoredAiKey(value: unknown): value is StoredAiKey {
  const v = value as StoredAiKey | null;
  return !!v && typeof v === 'object' && typeof v.key === 'string' && typeof v.baseUrl === 'string';
}

/** Runs one read-modify-write after another, so two saves never lose each other's entry. */
function serial() {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(step: () => Promise<T>): Promise<T> => {
    const next = tail.then(step, step);
    tail = next.catch(() => {});
    return next;
  };
}

// --- Desktop: one entry of the OS credential vault, holding every database's key. ---

interface VaultMap {
  v: 1;
  keys: Record<string, StoredAiKey>;
}

async function readVaultMap(): Promise<VaultMap> {
  const text = await invokeHost('ai_key_read');
  if (!text) return { v: 1, keys: {} };
  try {
    const parsed = JSON.parse(text) as VaultMap;
    if (parsed?.v === 1 && parsed.keys && typeof parsed.keys === 'object') return parsed;
  } catch {
    // Fall through: an entry we cannot read is replaced by the next save.
  }
  console.warn('[aiKey] the vault entry is not in the expected form; it is ignored');
  return { v: 1, keys: {} };
}

export function createVaultKeyring(): AiKeyring {
  const queue = serial();
  return {
    async read(database) {
      const map = await queue(readVaultMap);
      const entry = map.keys[database];
      return isStoredAiKey(entry) ? entry : null;
    },
    write(database, value) {
      return queue(async () => {
        const map = await readVaultMap();
        if (value) map.keys[database] = value;
        else delete map.keys[database];
        if (Object.keys(map.keys).length === 0) await invokeHost('ai_key_delete');
        else await invokeHost('ai_key_write', { token: JSON.stringify(map) });
      });
    },
  };
}

// --- Web: AES-GCM under a WebCrypto key that cannot be exported, both kept in IndexedDB. ---

interface WrappingKeyRow {
  id: string;
  key: CryptoKey;
}

interface SealedKeyRow {
  database: string;
  iv: Uint8Array<ArrayBuffer>;
  data: ArrayBuffer;
}

class KeyringDatabase extends Dexie {
  wrappingKeys!: Table<WrappingKeyRow, string>;
  sealedKeys!: Table<SealedKeyRow, string>;

  constructor(name: string) {
    super(name);
    this.version(1).stores({ wrappingKeys: 'id', sealedKeys: 'database' });
  }
}

export const WEB_KEYRING_DATABASE = 'kesto-corpus-keyring';
const WRAPPING_KEY_ID = 'ai-key';

export function createWebKeyring(name = WEB_KEYRING_DATABASE): AiKeyring {
  const db = new KeyringDatabase(name);
  const queue = serial();
  const subtle = () => globalThis.crypto.subtle;

  async function wrappingKey(create: boolean): Promise<CryptoKey | null> {
    const row = await db.wrappingKeys.get(WRAPPING_KEY_ID);
    if (row || !create) return row?.key ?? null;
    const key = await subtle().generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    // Another tab may have made one meanwhile: the first one stored wins.
    await db.wrappingKeys.add({ id: WRAPPING_KEY_ID, key }).catch(() => {});
    return (await db.wrappingKeys.get(WRAPPING_KEY_ID))?.key ?? null;
  }

  const label = (database: string) => new TextEncoder().encode(`kesto-ai-key:${database}`);

  return {
    read(database) {
      return queue(async () => {
        const sealed = await db.sealedKeys.get(database);
        const key = sealed && (await wrappingKey(false));
        if (!sealed || !key) return null;
        try {
          const plain = await subtle().decrypt(
            { name: 'AES-GCM', iv: sealed.iv, additionalData: label(database) },
            key,
            sealed.data,
          );
          const value = JSON.parse(new TextDecoder().decode(plain));
          return isStoredAiKey(value) ? value : null;
        } catch {
          console.warn('[aiKey] the stored key cannot be opened; it is ignored');
          return null;
        }
      });
    },
    write(database, value) {
      return queue(async () => {
        if (!value) {
          await db.sealedKeys.delete(database);
          return;
        }
        const key = await wrappingKey(true);
        if (!key) throw new Error('ai key wrapping key unavailable');
        const iv = globalThis.crypto.getRandomValues(new Uint8Array(12));
        const data = await subtle().encrypt(
          { name: 'AES-GCM', iv, additionalData: label(database) },
          key,
          new TextEncoder().encode(JSON.stringify(value)),
        );
        await db.sealedKeys.put({ database, iv, data });
      });
    },
  };
}

let desktop: AiKeyring | null = null;
let web: AiKeyring | null = null;

/** The keyring of this runtime: the host's vault on the desktop, the sealed store in a browser. */
export function aiKeyring(): AiKeyring {
  if (isDesktop()) {
    desktop ??= createVaultKeyring();
    return desktop;
  }
  web ??= createWebKeyring();
  return web;
}
