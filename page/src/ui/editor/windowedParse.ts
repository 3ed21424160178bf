import { Language, LanguageSupport, ParseContext } from '@codemirror/language';
import type { Text } from '@codemirror/state';
import { type Input, Parser, type PartialParse, Tree, type TreeFragment } from '@lezer/common';
import { docLines } from './docLines';

/**
 * Documents at least this long (in UTF-16 units, about 400 lines of prose) are parsed only
 * around the part in view. A whole-document Markdown parse grows with the text before the
 * caret, and every keystroke pays for it again; styling and the live preview only ever look at
 * the visible lines.
 */
export const WINDOWED_PARSE_MIN_LENGTH = 20_000;

/** How far back the parse may start looking for a line where Markdown blocks start afresh. */
const MAX_LOOK_BACK_LINES = 500;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const BREAK_LINE = /^ {0,3}([-_*=])[ \t]*(\1[ \t]*){2,}$/;
const LIST_ITEM = /^(\d{1,9}[.)]|[-*+])([ \t]|$)/;

function isBlank(line: string): boolean {
  return line.trim() === '';
}

interface OpenFence {
  char: string;
  length: number;
}

/** The fence state after `line`: opened, closed or unchanged. */
function stepFence(fence: OpenFence | null, line: string): OpenFence | null {
  // Most lines start with neither marker: decide those without a regular expression.
  let i = 0;
  while (i < 3 && line.charCodeAt(i) === 32) i++;
  const c = line[i];
  if (c !== '`' && c !== '~') return fence;
  const match = FENCE.exec(line);
  if (!match) return fence;
  const rest = line.slice(match[0].length);
  if (fence) {
    return match[1][0] === fence.char && match[1].length >= fence.length && isBlank(rest) ? null : fence;
  }
  // A backtick fence's info text holds no backtick (else it is inline code).
  if (match[1][0] === '`' && rest.includes('`')) return null;
  return { char: match[1][0], length: match[1].length };
}

/**
 * The first line (1-based) of the parse window for a window that must show line `first`: the
 * last line at or before it where a parse from scratch builds the same blocks as a parse of the
 * whole text. That is a line outside fenced code, not indented, and following the start of the
 * text, a blank line, a rule or heading underline, or (for a list item) another list item line.
 * A fence opened above is included whole.
 */
export function windowStartLine(doc: Text, first: number): number {
  const lookFrom = Math.max(1, first - MAX_LOOK_BACK_LINES);
  const lines = docLines(doc);
  let fence: OpenFence | null = null;
  let previous: string | null = null;
  // Before the look-back range only the fences matter.
  for (let n = 1; n < lookFrom; n++) {
    previous = lines[n - 1];
    fence = stepFence(fence, previous);
  }
  let safe: number | null = lookFrom === 1 ? 1 : null;
  let plain = lookFrom;
  for (let n = lookFrom; n <= first; n++) {
    const line = lines[n - 1];
    if (!fence && line.length > 0 && line[0] !== ' ' && line[0] !== '\t') {
      plain = n;
      const afresh =
        previous === null ||
        isBlank(previous) ||
        BREAK_LINE.test(previous) ||
        (LIST_ITEM.test(line) && LIST_ITEM.test(previous));
      if (afresh) safe = n;
    }
    fence = stepFence(fence, line);
    previous = line;
  }
  // A text with no fresh start for very long (one endless paragraph) starts near the view: the
  // visible lines may then be styled a little off, which beats parsing all of it per keystroke.
  return safe ?? plain;
}

/** The part of the document to parse for the given viewport: whole lines, from a fresh start. */
export function parseWindow(doc: Text, viewport: { from: number; to: number }): { from: number; to: number } {
  const first = doc.lineAt(Math.min(viewport.from, doc.length)).number;
  const last = doc.lineAt(Math.min(Math.max(viewport.to, viewport.from), doc.length));
  return { from: doc.line(windowStartLine(doc, first)).from, to: last.to };
}

/**
 * Parses the part of `input` that the viewport needs (see `parseWindow`) and places its blocks
 * where they stand in the whole text; the rest of the tree is empty.
 */
export function parseViewport(
  parser: Parser,
  input: Input,
  doc: Text,
  viewport: { from: number; to: number },
): { tree: Tree; from: number; to: number } {
  const { from, to } = parseWindow(doc, viewport);
  const part = parser.parse(input, [], [{ from, to }]);
  const tree = new Tree(
    part.type,
    part.children,
    part.positions.map((p) => p + from),
    input.length,
  );
  return { tree, from, to };
}

/** Trees built from a window: not to be reused by a whole-document parse. */
const windowTrees = new WeakSet<Tree>();

/**
 * A parser that parses short documents whole (incrementally, as usual) and long ones only in
 * the window around the editor's viewport, restarting when the view moves outside it.
 */
export class WindowedParser extends Parser {
  constructor(
    private readonly inner: Parser,
    private readonly minLength = WINDOWED_PARSE_MIN_LENGTH,
  ) {
    super();
  }

  createParse(
    input: Input,
    fragments: readonly TreeFragment[],
    ranges: readonly { from: number; to: number }[],
  ): PartialParse {
    const cx = ParseContext.get();
    const whole = ranges.length === 1 && ranges[0].from === 0 && ranges[0].to === input.length;
    if (!cx || !whole || input.length < this.minLength) {
      const reusable = fragments.filter((f) => !windowTrees.has(f.tree));
      return this.inner.startParse(input, reusable, ranges);
    }
    const inner = this.inner;
    // The window is parsed in one step, so there is nothing to stop early.
    const parse = {
      parsedPos: 0,
      stoppedAt: null,
      stopAt() {},
      advance() {
        const { tree, from, to } = parseViewport(inner, input, cx.state.doc, cx.viewport);
        // Parse again once a part left out comes into view.
        if (from > 0) cx.skipUntilInView(0, from);
        if (to < input.length) cx.skipUntilInView(to, input.length);
        windowTrees.add(tree);
        parse.parsedPos = input.length;
        return tree;
      },
    };
    return parse;
  }
}

/** The same language support, its language parsed through a `WindowedParser` for long documents. */
export function windowedLanguage(
  support: LanguageSupport,
  minLength = WINDOWED_PARSE_MIN_LENGTH,
): LanguageSupport {
  const { language } = support;
  const windowed = new Language(
    language.data,
    new WindowedParser(language.parser, minLength),
    [],
    language.name,
  );
  return new LanguageSupport(windowed, support.support);
}
