import type { Table } from 'dexie';
import { readAllInPages } from '../../store';

/**
 * Share of a table a file must cover before reading the whole table pays: one read of every
 * record is far cheaper than a write per record, but not for a handful of records.
 */
const WHOLE_TABLE_SHARE = 0.25;

/** Equal as JSON values: same keys with equal values, arrays element by element. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => Object.hasOwn(right, key) && sameJson(left[key], right[key]));
}

/**
 * The rows whose writing would change what the table holds: the last row of each id, unless
 * the stored record is already equal to it. Writing only those leaves the table exactly as
 * writing all of them would; restoring a backup onto the library it came from then writes
 * next to nothing. Runs inside the caller's transaction.
 */
export async function rowsThatChange(
  table: Table,
  rows: readonly Record<string, unknown>[],
): Promise<Record<string, unknown>[]> {
  const lastOfId = new Map<unknown, Record<string, unknown>>();
  for (const row of rows) lastOfId.set(row.id, row);
  const latest = lastOfId.size === rows.length ? [...rows] : [...lastOfId.values()];
  const stored = await table.count();
  if (stored === 0 || latest.length < stored * WHOLE_TABLE_SHARE) return latest;
  const existing = new Map<unknown, unknown>();
  for (const record of (await readAllInPages(table)) as Record<string, unknown>[])
    existing.set(record.id, record);
  return latest.filter((row) => !sameJson(existing.get(row.id), row));
}
