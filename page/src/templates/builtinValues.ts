import { readClipboardText } from '../host/clipboardRead';
import { now } from '../store';
import type { BuiltinField } from './fieldGrammar';

const two = (n: number) => String(n).padStart(2, '0');

/** Local calendar date, YYYY-MM-DD. */
export function localDate(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

/** Local time of day, HH:mm (24 hours). */
export function localTime(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** The values of the built-in fields a template uses; the clipboard is read only when used. */
export async function builtinValues(
  used: ReadonlySet<BuiltinField>,
  draft: string,
): Promise<Record<string, string>> {
  const values: Record<string, string> = {};
  const at = now();
  if (used.has('date')) values.date = localDate(at);
  if (used.has('time')) values.time = localTime(at);
  if (used.has('draft')) values.draft = draft;
  if (used.has('clipboard')) values.clipboard = await readClipboardText();
  return values;
}
