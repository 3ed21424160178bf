import { DEFAULT_SETTINGS, SETTINGS_ID } from '../../store';
import type { BackupTable } from './format';

/**
 * Deepest nesting a backup can need is a handful of levels (file, array, record, tags). A file
 * nesting far deeper is not ours, and parsing it would hold the page for a minute on gigabytes.
 */
export const MAX_NESTING = 32;

/** Keys that would reach an object's prototype if any later code assigned them. */
const FORBIDDEN_KEYS = new Set(['__proto__', 'constructor', 'prototype']);

/**
 * True when no array or object in the JSON text nests deeper than `limit`. Brackets inside
 * strings do not count. The text need not be valid JSON.
 */
export function nestingWithin(text: string, limit: number): boolean {
  let depth = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) {
      // Jump to the closing quote: one not preceded by an odd run of backslashes.
      for (;;) {
        i = text.indexOf('"', i + 1);
        if (i < 0) return true;
        let slashes = 0;
        while (text.charCodeAt(i - 1 - slashes) === 0x5c) slashes++;
        if (slashes % 2 === 0) break;
      }
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return false;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return true;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/**
 * Removes prototype keys at every level of a freshly parsed JSON value, in place: the parser made
 * them plain own properties, but any later copy by assignment would turn them into a prototype.
 * Depth is bounded by the caller.
 */
function dropPrototypeKeys(value: unknown): void {
  if (value === null || typeof value !== 'object') return;
  if (Array.isArray(value)) {
    for (const item of value) dropPrototypeKeys(item);
    return;
  }
  const record = value as Record<string, unknown>;
  for (const key of Object.keys(record)) {
    if (FORBIDDEN_KEYS.has(key)) delete record[key];
    else dropPrototypeKeys(record[key]);
  }
}

const NOT_IN_FILE_NAMES = '"*/:<>?\\|';

/**
 * Ids this program makes are UUIDs, base-36 stamps or `builtin-…`. An id that is blank or holds a
 * character a file name cannot (a path separator, a colon, a control character) did not come
 * from here, and as a conversation id it could never be mirrored to a file of its own.
 */
export function isRecordId(value: unknown): value is string {
  if (typeof value !== 'string' || value.trim() === '') return false;
  for (let i = 0; i < value.length; i++) {
    const c = value.charCodeAt(i);
    if (c < 0x20 || NOT_IN_FILE_NAMES.includes(value[i])) return false;
  }
  return true;
}

type FieldKind = 'string' | 'number' | 'boolean' | 'stringOrNull' | 'strings';

/** The fields the workbench reads, with the type it relies on. Other fields pass as they are. */
const RECORD_FIELDS: Record<BackupTable, Record<string, FieldKind>> = {
  conversations: {
    title: 'string',
    color: 'string',
    tags: 'strings',
    pinned: 'boolean',
    aboveLine: 'boolean',
    draft: 'string',
    order: 'number',
    selectedFixedVersionId: 'stringOrNull',
    archived: 'boolean',
    createdAt: 'number',
    updatedAt: 'number',
  },
  messages: {
    conversationId: 'string',
    content: 'string',
    starred: 'boolean',
    order: 'number',
    createdAt: 'number',
    updatedAt: 'number',
  },
  parkedItems: {
    conversationId: 'string',
    content: 'string',
    title: 'string',
    pinned: 'boolean',
    order: 'number',
    createdAt: 'number',
    updatedAt: 'number',
  },
  fixedVersions: {
    name: 'string',
    content: 'string',
    template: 'boolean',
    order: 'number',
    updatedAt: 'number',
  },
  favorites: {
    title: 'string',
    content: 'string',
    template: 'boolean',
    order: 'number',
    updatedAt: 'number',
  },
};

function fits(kind: FieldKind, value: unknown): boolean {
  switch (kind) {
    case 'stringOrNull':
      return value === null || typeof value === 'string';
    case 'strings':
      return Array.isArray(value) && value.every((v) => typeof v === 'string');
    default:
      return typeof value === kind;
  }
}

/** The parsed record made fit to store (in place), or null when its shape would break the workbench. */
export function checkedRecord(table: BackupTable, raw: unknown): Record<string, unknown> | null {
  if (!isPlainObject(raw) || !isRecordId(raw.id)) return null;
  const fields = RECORD_FIELDS[table];
  for (const key of Object.keys(fields)) {
    if (Object.hasOwn(raw, key) && !fits(fields[key], raw[key])) return null;
  }
  dropPrototypeKeys(raw);
  return raw;
}

function settingsFieldFits(key: string, value: unknown): boolean {
  const fallback = (DEFAULT_SETTINGS as unknown as Record<string, unknown>)[key];
  if (key === 'lastUsedFixedVersionId') return value === null || typeof value === 'string';
  if (key === 'updatedAt') return typeof value === 'number';
  if (key === 'panelWidths') {
    return isPlainObject(value) && typeof value.left === 'number' && typeof value.right === 'number';
  }
  return fallback === undefined || typeof value === typeof fallback;
}

/** A settings record from a file, stored under the one settings key, or null when misshapen. */
export function checkedSettings(raw: unknown): Record<string, unknown> | null {
  if (!isPlainObject(raw)) return null;
  for (const key of Object.keys(raw)) {
    if (key !== 'id' && !settingsFieldFits(key, raw[key])) return null;
  }
  dropPrototypeKeys(raw);
  return { ...raw, id: SETTINGS_ID };
}
