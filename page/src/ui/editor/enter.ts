import { insertNewline, isolateHistory } from '@codemirror/commands';
import { EditorSelection, type StateCommand } from '@codemirror/state';

export type EnterBehavior = 'none' | 'divider' | 'space';

export const DEFAULT_ENTER_BEHAVIOR: EnterBehavior = 'divider';

/** Optional indentation, digits, "." or ")", at least one blank or tab, then anything. */
const ITEM_WITH_CONTENT = /^([ \t]*)(\d+)([.)])[ \t]/;
/** Optional indentation, digits, "." or ")", then only blanks or tabs. */
const EMPTY_ITEM = /^([ \t]*)(\d+)([.)])[ \t]*$/;

export type EnterEdit =
  /** Insert `text` at the cursor; the cursor ends after it. */
  | { kind: 'insert'; text: string }
  /** Empty the current line and put the cursor at its start. */
  | { kind: 'clear-line' };

function nextMarker(indent: string, digits: string, delim: string): string {
  // Digits may be arbitrarily long; BigInt keeps "N+1" exact.
  const next = digits.length > 15 ? (BigInt(digits) + 1n).toString() : String(Number(digits) + 1);
  return `${indent}${next}${delim} `;
}

/**
 * What Enter does on the line holding a lone, empty cursor, by behaviour:
 * `none` breaks the line; `divider` continues the numbering after a "---"
 * line; `space` (and anything unknown) continues after a blank line and ends
 * the list on an empty item.
 */
export function computeEnter(lineText: string, behavior: string): EnterEdit {
  if (behavior === 'none') return { kind: 'insert', text: '\n' };
  const item = ITEM_WITH_CONTENT.exec(lineText) ?? EMPTY_ITEM.exec(lineText);
  if (behavior === 'divider') {
    const marker = item ? nextMarker(item[1], item[2], item[3]) : '1. ';
    return { kind: 'insert', text: `\n---\n${marker}` };
  }
  if (EMPTY_ITEM.test(lineText)) return { kind: 'clear-line' };
  if (item) return { kind: 'insert', text: `\n\n${nextMarker(item[1], item[2], item[3])}` };
  return { kind: 'insert', text: '\n\n' };
}

/** The editor command for Enter with the given behaviour. */
export function enterCommand(getBehavior: () => string): StateCommand {
  return ({ state, dispatch }) => {
    const { ranges, main } = state.selection;
    // With a selection or several cursors Enter is an ordinary line break.
    if (ranges.length !== 1 || !main.empty) return insertNewline({ state, dispatch });
    const line = state.doc.lineAt(main.head);
    const edit = computeEnter(line.text, getBehavior());
    const update =
      edit.kind === 'clear-line'
        ? { changes: { from: line.from, to: line.to }, selection: EditorSelection.cursor(line.from) }
        : {
            changes: { from: main.head, insert: edit.text },
            selection: EditorSelection.cursor(main.head + edit.text.length),
          };
    dispatch(
      state.update(update, {
        scrollIntoView: true,
        userEvent: 'input',
        // Its own undo step, not merged with the typing before it.
        annotations: isolateHistory.of('full'),
      }),
    );
    return true;
  };
}
