/**
 * The values last used for each template, kept on this device only (never synced, never in a
 * backup): they are typing help, not library content. Keyed by database and item, so two
 * accounts on one device never see each other's.
 */
const STORAGE_KEY = 'kesto.templateValues';

/** Beyond this many items the oldest are forgotten, so the entry cannot grow without bound. */
const MAX_ITEMS = 500;

type Remembered = Record<string, Record<string, string>>;

function readAll(): Remembered {
  try {
    const raw = localStorage.getItem(STORAGE_KEY);
    const parsed: unknown = raw ? JSON.parse(raw) : null;
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Remembered) : {};
  } catch {
    return {};
  }
}

export function lastValuesKey(database: string, kind: string, id: string): string {
  return `${database}|${kind}:${id}`;
}

export function readLastValues(key: string): Record<string, string> {
  const entry = readAll()[key];
  if (!entry || typeof entry !== 'object') return {};
  const values: Record<string, string> = {};
  for (const [name, value] of Object.entries(entry)) if (typeof value === 'string') values[name] = value;
  return values;
}

export function writeLastValues(key: string, values: Readonly<Record<string, string>>): void {
  const all = readAll();
  delete all[key];
  all[key] = { ...values };
  const keys = Object.keys(all);
  for (const old of keys.slice(0, Math.max(0, keys.length - MAX_ITEMS))) delete all[old];
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(all));
  } catch (error) {
    // A full or refused storage only costs the prefill next time.
    console.warn('[templates] could not keep the values used', error);
  }
}
