import { history, redo, undo } from '@codemirror/commands';
import { EditorSelection, EditorState, type Transaction } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { computeEnter, enterCommand } from './enter';
import { renumberOnChange } from './renumber';

describe('computeEnter', () => {
  it.each([
    ['none', '1. abc', { kind: 'insert', text: '\n' }],
    ['divider', '1. abc', { kind: 'insert', text: '\n---\n2. ' }],
    ['divider', '1. ', { kind: 'insert', text: '\n---\n2. ' }],
    ['divider', '  9) x', { kind: 'insert', text: '\n---\n  10) ' }],
    ['divider', 'plain text', { kind: 'insert', text: '\n---\n1. ' }],
    ['divider', '', { kind: 'insert', text: '\n---\n1. ' }],
    ['space', '3. ', { kind: 'clear-line' }],
    ['space', '3.', { kind: 'clear-line' }],
    ['space', '3. text', { kind: 'insert', text: '\n\n4. ' }],
    ['space', 'plain', { kind: 'insert', text: '\n\n' }],
    ['space', '2024.5.1 会议', { kind: 'insert', text: '\n\n' }],
    ['other', '3. text', { kind: 'insert', text: '\n\n4. ' }],
  ])('%s on %j', (behavior, line, expected) => {
    expect(computeEnter(line, behavior)).toEqual(expected);
  });
});

/** Runs Enter on a document whose cursor is marked by "|". */
function pressEnter(marked: string, behavior: string, extra: { selectTo?: number } = {}) {
  const cursor = marked.indexOf('|');
  const doc = marked.replace('|', '');
  let state = EditorState.create({
    doc,
    selection: EditorSelection.single(cursor, extra.selectTo ?? cursor),
    extensions: [history(), renumberOnChange()],
  });
  const before = state;
  let handled = false;
  enterCommand(() => behavior)({
    state,
    dispatch: (tr: Transaction) => {
      handled = true;
      state = tr.state;
    },
  });
  const head = state.selection.main.head;
  const shown = `${state.doc.sliceString(0, head)}|${state.doc.sliceString(head)}`;
  return { handled, shown, state, before };
}

describe('enterCommand', () => {
  it.each([
    ['divider splits an item in the middle', '1. ab|cd', 'divider', '1. ab\n---\n2. |cd'],
    [
      'divider renumbers the items that follow',
      '1. a|\n---\n2. b\n---\n3. c',
      'divider',
      '1. a\n---\n2. |\n---\n3. b\n---\n4. c',
    ],
    ['divider on the seed', `1. |${'\n'.repeat(8)}`, 'divider', `1. \n---\n2. |${'\n'.repeat(8)}`],
    ['space ends the list on an empty item', '1. a\n\n2. |', 'space', '1. a\n\n|'],
    ['space continues after a blank line', '3. text|', 'space', '3. text\n\n4. |'],
    ['none is a plain line break', '1. ab|cd', 'none', '1. ab\n|cd'],
  ])('%s', (_name, input, behavior, expected) => {
    expect(pressEnter(input, behavior).shown).toBe(expected);
  });

  it('replaces a selection with one line break', () => {
    expect(pressEnter('1. a|bcd', 'divider', { selectTo: 6 }).shown).toBe('1. a\n|d');
  });

  it('is undone and redone in one step together with the renumbering', () => {
    const { state, before } = pressEnter('1. a|\n2. b', 'divider');
    expect(state.doc.toString()).toBe('1. a\n---\n2. \n3. b');
    let undone = state;
    undo({ state, dispatch: (tr) => (undone = tr.state) });
    expect(undone.doc.toString()).toBe(before.doc.toString());
    let redone = undone;
    redo({ state: undone, dispatch: (tr) => (redone = tr.state) });
    expect(redone.doc.toString()).toBe('1. a\n---\n2. \n3. b');
  });
});
