import { EditorState, type Text, type Transaction } from '@codemirror/state';
import { docLines } from './docLines';

export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

const SPACE = 32;
const TAB = 9;
const DOT = 46;
const PAREN = 41;
const DIGIT_0 = 48;
const DIGIT_9 = 57;
const DASH = 45;
const UNDERSCORE = 95;
const STAR = 42;
/** Up to this many digits a number is exact as a double; longer ones use BigInt. */
const SAFE_DIGITS = 15;

/** Three or more of one of "-", "_", "*" with only blanks or tabs between, starting at `start`. */
function isThematicBreak(line: string, start: number): boolean {
  const mark = line.charCodeAt(start);
  if (mark !== DASH && mark !== UNDERSCORE && mark !== STAR) return false;
  let count = 0;
  for (let i = start; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (c === mark) count++;
    else if (c !== SPACE && c !== TAB) return false;
  }
  return count >= 3;
}

/** Where a line's leading blanks and tabs end. */
function indentEndOf(line: string): number {
  let i = 0;
  while (i < line.length) {
    const c = line.charCodeAt(i);
    if (c !== SPACE && c !== TAB) break;
    i++;
  }
  return i;
}

/**
 * The end of an ordered-list marker's digits starting at `start` (its "." or ")" comes next,
 * then a blank, a tab or the line end), or -1 when the line is no item.
 */
function itemDigitsEnd(line: string, start: number): number {
  const len = line.length;
  let i = start;
  while (i < len) {
    const c = line.charCodeAt(i);
    if (c < DIGIT_0 || c > DIGIT_9) break;
    i++;
  }
  if (i === start || i >= len) return -1;
  const d = line.charCodeAt(i);
  if (d !== DOT && d !== PAREN) return -1;
  const next = i + 1 < len ? line.charCodeAt(i + 1) : SPACE;
  return next === SPACE || next === TAB ? i : -1;
}

function isBlankFrom(line: string, start: number): boolean {
  if (start >= line.length) return true;
  // Other white space (e.g. an ideographic space) is rare: only then pay for a regex.
  return line.charCodeAt(start) > 127 && /^\s*$/.test(line.slice(start));
}

/**
 * The digit replacements that renumber every ordered list, for the lines of a
 * document joined by "\n". Offsets refer to the unchanged text and ascend, so
 * applying them one after another from the end (or as one change set) works.
 *
 * An item is optional indentation, digits, "." or ")", then a blank, a tab or
 * the line end. Items with the indentation and delimiter of the running list
 * continue its count; any other item starts a new count at its own number.
 * Blank lines and thematic breaks keep a list running, any other line ends it.
 *
 * One pass, no per-line allocation unless a number actually changes.
 */
export function renumberLines(lines: readonly string[]): TextChange[] {
  const changes: TextChange[] = [];
  let pos = 0;
  let inRun = false;
  let runIndent = '';
  let runDelim = 0;
  let counter = 0;
  let big: bigint | null = null;

  for (let n = 0; n < lines.length; n++) {
    const line = lines[n];
    const indentEnd = indentEndOf(line);
    const digitsEnd = itemDigitsEnd(line, indentEnd);

    if (digitsEnd !== -1) {
      const delim = line.charCodeAt(digitsEnd);
      const digitCount = digitsEnd - indentEnd;
      // Only the first digits count towards the double; longer numbers go through BigInt.
      const valueEnd = indentEnd + Math.min(digitCount, SAFE_DIGITS);
      let value = 0;
      for (let i = indentEnd; i < valueEnd; i++) {
        value = value * 10 + (line.charCodeAt(i) - DIGIT_0);
      }
      if (!inRun || delim !== runDelim || indentEnd !== runIndent.length || !line.startsWith(runIndent)) {
        inRun = true;
        runDelim = delim;
        runIndent = indentEnd === 0 ? '' : line.slice(0, indentEnd);
        if (digitCount <= SAFE_DIGITS) {
          counter = value;
          big = null;
        } else {
          big = BigInt(line.slice(indentEnd, digitsEnd));
        }
      }
      let matches: boolean;
      if (big === null) {
        matches =
          digitCount <= SAFE_DIGITS &&
          value === counter &&
          (digitCount === 1 || line.charCodeAt(indentEnd) !== DIGIT_0);
      } else {
        matches = line.slice(indentEnd, digitsEnd) === big.toString();
      }
      if (!matches) {
        changes.push({
          from: pos + indentEnd,
          to: pos + digitsEnd,
          insert: big === null ? String(counter) : big.toString(),
        });
      }
      if (big !== null) big += 1n;
      else if (counter >= Number.MAX_SAFE_INTEGER) big = BigInt(counter) + 1n;
      else counter++;
    } else if (!isBlankFrom(line, indentEnd) && !isThematicBreak(line, indentEnd)) {
      inRun = false;
    }
    pos += line.length + 1;
  }
  return changes;
}

/** Renumbers the ordered lists of a whole text (convenience over `renumberLines`). */
export function renumberText(text: string): string {
  const changes = renumberLines(text.split('\n'));
  if (changes.length === 0) return text;
  let out = '';
  let last = 0;
  for (const c of changes) {
    out += text.slice(last, c.from) + c.insert;
    last = c.to;
  }
  return out + text.slice(last);
}

export function renumberDoc(doc: Text): TextChange[] {
  return renumberLines(docLines(doc));
}

/**
 * What the renumbering sees of one line: for an item its indentation, digits and delimiter;
 * otherwise whether it keeps a running list going (blank, thematic break) or ends it.
 */
export function lineShape(line: string): string {
  const indentEnd = indentEndOf(line);
  const digitsEnd = itemDigitsEnd(line, indentEnd);
  if (digitsEnd !== -1) return `item ${line.slice(0, digitsEnd + 1)}`;
  return isBlankFrom(line, indentEnd) || isThematicBreak(line, indentEnd) ? 'keeps' : 'ends';
}

/**
 * Whether an edit leaves every line's shape as it was: each change stays within one line, adds
 * no line, and the line it touches is the same kind of line after it. A numbered document stays
 * numbered through such an edit.
 */
function keepsListShape(tr: Transaction): boolean {
  const before = tr.startState.doc;
  const after = tr.newDoc;
  let keeps = true;
  tr.changes.iterChanges((fromA, toA, fromB, _toB, inserted) => {
    if (!keeps) return;
    const lineBefore = before.lineAt(fromA);
    if (toA > lineBefore.to || inserted.lines > 1) keeps = false;
    else keeps = lineShape(lineBefore.text) === lineShape(after.lineAt(fromB).text);
  });
  return keeps;
}

/** Documents known to need no renumbering: a keystroke within an item's text skips the pass. */
const numberedDocs = new WeakSet<Text>();

/**
 * Adds the renumbering to every edit, in the same transaction, so a single
 * undo reverts the edit and the renumbering together. Undo and redo are left
 * alone: they restore states that were numbered when they were made, and
 * changing them would tangle the history. Transactions for which `skip`
 * answers true are left as they are too.
 */
export function renumberOnChange(skip: (tr: Transaction) => boolean = () => false) {
  return EditorState.transactionFilter.of((tr) => {
    if (!tr.docChanged || tr.isUserEvent('undo') || tr.isUserEvent('redo') || skip(tr)) return tr;
    if (numberedDocs.has(tr.startState.doc) && keepsListShape(tr)) {
      numberedDocs.add(tr.newDoc);
      return tr;
    }
    const changes = renumberDoc(tr.newDoc);
    if (changes.length > 0) return [tr, { changes, sequential: true }];
    numberedDocs.add(tr.newDoc);
    return tr;
  });
}
