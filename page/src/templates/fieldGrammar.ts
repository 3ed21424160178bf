/**
 * Fields in a template's text: `{{name}}` or `{{name|default text}}`, and `\{{` for a literal
 * `{{`. Anything that does not read as a field stays exactly as written, so a typo never loses
 * text. Only items marked as templates are read this way; other text is never parsed.
 */

export type TemplatePiece =
  | { kind: 'text'; text: string }
  | { kind: 'field'; name: string; fallback: string | null; start: number; end: number };

export type TemplateField = Extract<TemplatePiece, { kind: 'field' }>;

/** Fields the program fills by itself; they never appear in the fill-in form. */
export const BUILTIN_FIELDS = ['clipboard', 'date', 'time', 'draft'] as const;
export type BuiltinField = (typeof BUILTIN_FIELDS)[number];

export const FIELD_NAME_MAX = 32;

// Letters cover the CJK ideographs, kana and hangul; digits are decimal digits of any script.
const NAME = /[\p{L}\p{Nd}_-]{1,32}/uy;

export function isBuiltinField(name: string): name is BuiltinField {
  return (BUILTIN_FIELDS as readonly string[]).includes(name);
}

/** A default text may hold `\{{` for a literal `{{`; a bare `{{` means the field is not closed yet. */
function readFallback(raw: string): string | null {
  let out = '';
  let from = 0;
  for (let at = raw.indexOf('{{'); at !== -1; at = raw.indexOf('{{', at + 2)) {
    if (at === 0 || raw[at - 1] !== '\\') return null;
    out += raw.slice(from, at - 1);
    from = at;
  }
  return out + raw.slice(from);
}

/** Splits a template into literal text and fields, in order. Linear in the text's length. */
export function parseTemplate(text: string): TemplatePiece[] {
  const pieces: TemplatePiece[] = [];
  let literal = '';
  let literalFrom = 0;
  let searchFrom = 0;
  // The next `}}` is found once and reused until the scan passes it: a text full of unclosed
  // openings stays linear.
  let closeAt = -2;

  const nextClose = (from: number): number => {
    if (closeAt === -1 || (closeAt >= from && closeAt !== -2)) return closeAt;
    closeAt = text.indexOf('}}', from);
    return closeAt;
  };

  for (;;) {
    const open = text.indexOf('{{', searchFrom);
    if (open === -1) break;
    if (open > 0 && text[open - 1] === '\\') {
      literal += `${text.slice(literalFrom, open - 1)}{{`;
      literalFrom = searchFrom = open + 2;
      continue;
    }
    const field = readField(text, open, nextClose);
    if (!field) {
      searchFrom = open + 1;
      continue;
    }
    literal += text.slice(literalFrom, open);
    if (literal) pieces.push({ kind: 'text', text: literal });
    literal = '';
    pieces.push(field);
    literalFrom = searchFrom = field.end;
  }
  literal += text.slice(literalFrom);
  if (literal) pieces.push({ kind: 'text', text: literal });
  return pieces;
}

function readField(text: string, open: number, nextClose: (from: number) => number): TemplateField | null {
  NAME.lastIndex = open + 2;
  const match = NAME.exec(text);
  if (!match) return null;
  const name = match[0];
  const after = open + 2 + name.length;
  if (text.startsWith('}}', after)) {
    return { kind: 'field', name, fallback: null, start: open, end: after + 2 };
  }
  if (text[after] !== '|') return null;
  const close = nextClose(after + 1);
  if (close === -1) return null;
  const fallback = readFallback(text.slice(after + 1, close));
  if (fallback === null) return null;
  return { kind: 'field', name, fallback, start: open, end: close + 2 };
}

/** One entry of the fill-in form: a distinct name, in the order of its first use. */
export interface FormField {
  name: string;
  /** The first default given for the name anywhere in the text, or null. */
  fallback: string | null;
}

/** The names the user fills in (built-ins excluded), each once, in order of first use. */
export function formFields(pieces: readonly TemplatePiece[]): FormField[] {
  const byName = new Map<string, FormField>();
  for (const piece of pieces) {
    if (piece.kind !== 'field' || isBuiltinField(piece.name)) continue;
    const known = byName.get(piece.name);
    if (!known) byName.set(piece.name, { name: piece.name, fallback: piece.fallback });
    else if (known.fallback === null && piece.fallback !== null) known.fallback = piece.fallback;
  }
  return [...byName.values()];
}

/** The built-in names a template uses. */
export function builtinsUsed(pieces: readonly TemplatePiece[]): Set<BuiltinField> {
  const used = new Set<BuiltinField>();
  for (const piece of pieces) if (piece.kind === 'field' && isBuiltinField(piece.name)) used.add(piece.name);
  return used;
}

/**
 * The final text: each field becomes its value; a field without a value (or with an empty
 * built-in value) falls back to the first default given for its name, else to nothing.
 */
export function renderTemplate(
  pieces: readonly TemplatePiece[],
  values: Readonly<Record<string, string>>,
): string {
  const defaults = new Map<string, string>();
  for (const piece of pieces) {
    if (piece.kind === 'field' && piece.fallback !== null && !defaults.has(piece.name)) {
      defaults.set(piece.name, piece.fallback);
    }
  }
  let out = '';
  for (const piece of pieces) {
    if (piece.kind === 'text') {
      out += piece.text;
      continue;
    }
    const value = Object.hasOwn(values, piece.name) ? values[piece.name] : undefined;
    if (value !== undefined && !(value === '' && isBuiltinField(piece.name))) out += value;
    else out += defaults.get(piece.name) ?? '';
  }
  return out;
}
