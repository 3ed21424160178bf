import { normalizeBaseUrl } from './aiKey';
import { aiKeyring, type StoredAiKey } from './aiKeyring';
import type { KestoDatabase } from './database';
import type { Settings, SettingsPatch } from './records';
import { SETTINGS_ID } from './settings';

/**
 * The AI key of each database as last read from or written to protected storage. Transactions
 * on the settings table compare against it, since the record itself keeps the key empty.
 */
const known = new Map<string, StoredAiKey | null>();

/** The key protected storage holds for this database, as this page last saw it; '' when none. */
export function knownAiKey(db: KestoDatabase): string {
  return known.get(db.name)?.key ?? '';
}

/** The address a record's key belongs to. */
function keyAddress(settings: Pick<Settings, 'aiBaseUrl'> & { aiKeyBaseUrl?: string }): string {
  return normalizeBaseUrl(settings.aiKeyBaseUrl ?? settings.aiBaseUrl ?? '');
}

/**
 * Moves a key still held in plain text by the record into protected storage and blanks it
 * there, leaving `updatedAt` alone. If protected storage refuses, the record keeps the key:
 * losing it would be worse than leaving it where it was.
 */
async function movePlainKey(db: KestoDatabase, settings: Settings): Promise<Settings> {
  const value = { key: settings.aiApiKey, baseUrl: keyAddress(settings) };
  try {
    await aiKeyring().write(db.name, value);
  } catch (error) {
    console.warn('[aiKey] the key could not be moved into protected storage:', (error as Error)?.message);
    return settings;
  }
  known.set(db.name, value);
  await db.transaction('rw', db.settings, async () => {
    const stored = await db.settings.get(SETTINGS_ID);
    if (stored && stored.aiApiKey === value.key) {
      await db.settings.update(SETTINGS_ID, { aiApiKey: '', aiKeyBaseUrl: value.baseUrl });
    }
  });
  return { ...settings, aiKeyBaseUrl: value.baseUrl };
}

/**
 * Starts reading a database's key from protected storage before its settings record is known,
 * so a start-up can wait for both at once. Hand the result to `withAiKey`.
 */
export function readAiKeyAhead(db: KestoDatabase): Promise<StoredAiKey | null> {
  const reading = aiKeyring().read(db.name);
  // It may never be asked for (the record still holds a plain key); its failure then is nobody's.
  reading.catch(() => undefined);
  return reading;
}

/**
 * The settings as the page uses them: the record with the key from protected storage. A key
 * bound to another address than the record's is dropped for good. `ahead` is a read of the key
 * already under way (`readAiKeyAhead`); without it the key is read now.
 */
export async function withAiKey(
  db: KestoDatabase,
  settings: Settings,
  ahead?: Promise<StoredAiKey | null>,
): Promise<Settings> {
  if (settings.aiApiKey) return movePlainKey(db, settings);
  let stored: StoredAiKey | null = null;
  try {
    stored = await (ahead ?? aiKeyring().read(db.name));
  } catch (error) {
    console.warn('[aiKey] protected storage cannot be read:', (error as Error)?.message);
    known.set(db.name, null);
    return settings;
  }
  if (stored && stored.baseUrl !== keyAddress(settings)) {
    await aiKeyring()
      .write(db.name, null)
      .catch(() => {});
    stored = null;
  }
  known.set(db.name, stored);
  return stored ? { ...settings, aiApiKey: stored.key } : settings;
}

/**
 * Takes the key out of a settings patch and puts it into protected storage first; the record
 * then only ever gets an empty key. A refusal of protected storage fails the whole write.
 */
export async function storeAiKeyOf(
  db: KestoDatabase,
  patch: SettingsPatch,
  current: () => Promise<Settings | undefined>,
): Promise<SettingsPatch> {
  if (typeof patch.aiApiKey !== 'string') return patch;
  const key = patch.aiApiKey;
  const record = patch.aiKeyBaseUrl === undefined ? await current() : undefined;
  const baseUrl =
    patch.aiKeyBaseUrl !== undefined
      ? normalizeBaseUrl(patch.aiKeyBaseUrl)
      : keyAddress({ aiBaseUrl: patch.aiBaseUrl ?? record?.aiBaseUrl ?? '' });
  const value = key === '' ? null : { key, baseUrl };
  await aiKeyring().write(db.name, value);
  known.set(db.name, value);
  return { ...patch, aiApiKey: '' };
}

/** Test seam: forget what was read, as a new page would. */
export function forgetKnownAiKeysForTests(): void {
  known.clear();
}
