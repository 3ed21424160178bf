import { deleteMarkupBackward, markdown } from '@codemirror/lang-markdown';
import { ensureSyntaxTree } from '@codemirror/language';
import { EditorSelection, EditorState } from '@codemirror/state';
import type { DecorationSet } from '@codemirror/view';
import { describe, expect, it } from 'vitest';
import { buildPreview, previewKinds } from './livePreview';

function stateAt(doc: string, cursorLine: number) {
  const probe = EditorState.create({ doc });
  const pos = probe.doc.line(cursorLine).from;
  const state = EditorState.create({ doc, selection: EditorSelection.single(pos), extensions: markdown() });
  return state;
}

// A state keeps the tree it could parse within its creation budget; on a loaded machine that can
// be partial, so the preview is given the whole document's tree.
function preview(state: EditorState, ranges: ReadonlyArray<{ from: number; to: number }>): DecorationSet {
  return buildPreview(state, ranges, ensureSyntaxTree(state, state.doc.length, 5000) ?? undefined);
}

interface Shown {
  line: number;
  text: string;
  kind: string;
}

function describeSet(state: EditorState, set: DecorationSet): Shown[] {
  const out: Shown[] = [];
  set.between(0, state.doc.length, (from, to, deco) => {
    const kind = previewKinds.get(deco) ?? 'unknown';
    out.push({ line: state.doc.lineAt(from).number, text: state.doc.sliceString(from, to), kind });
  });
  return out;
}

const DOC = [
  '# Title', // 1
  '> quoted *word*', // 2
  '- bullet', // 3
  '1. [site](https://x.org) and `code`', // 4
  '***', // 5
  '```js', // 6
  'let a = 1;', // 7
  '```', // 8
  'plain', // 9
].join('\n');

describe('buildPreview', () => {
  it('hides markup off the cursor lines and draws bullets and rules', () => {
    const state = stateAt(DOC, 9);
    const shown = describeSet(state, preview(state, [{ from: 0, to: state.doc.length }]));
    expect(shown).toEqual(
      expect.arrayContaining([
        { line: 1, text: '# ', kind: 'hidden' },
        { line: 2, text: '> ', kind: 'hidden' },
        { line: 2, text: '*', kind: 'hidden' },
        { line: 3, text: '-', kind: 'bullet' },
        { line: 4, text: '1.', kind: 'listmark' },
        { line: 4, text: '(https://x.org)', kind: 'hidden' },
        { line: 4, text: '`', kind: 'hidden' },
        { line: 5, text: '***', kind: 'rule' },
        { line: 6, text: '```', kind: 'hidden' },
        { line: 6, text: 'js', kind: 'hidden' },
        { line: 2, text: '', kind: 'quote-line' },
        { line: 7, text: '', kind: 'code-line' },
      ]),
    );
    // The link text keeps its brackets.
    expect(shown.some((s) => s.text.includes('['))).toBe(false);
  });

  it.each([1, 2, 3, 4, 5, 6])('shows line %i as typed while the cursor is on it', (line) => {
    const state = stateAt(DOC, line);
    const onLine = describeSet(state, preview(state, [{ from: 0, to: state.doc.length }])).filter(
      (s) => s.line === line,
    );
    expect(onLine.filter((s) => ['hidden', 'bullet', 'rule'].includes(s.kind))).toEqual([]);
  });

  it('keeps quote bars and code backgrounds on cursor lines', () => {
    for (const line of [2, 7]) {
      const state = stateAt(DOC, line);
      const kinds = describeSet(state, preview(state, [{ from: 0, to: state.doc.length }]))
        .filter((s) => s.line === line)
        .map((s) => s.kind);
      expect(kinds.some((k) => k === 'quote-line' || k === 'code-line')).toBe(true);
    }
  });

  it('decorates only the ranges it is given', () => {
    const state = stateAt(DOC, 9);
    const line5 = state.doc.line(5);
    const shown = describeSet(state, preview(state, [{ from: line5.from, to: line5.to }]));
    expect(shown.map((s) => s.line)).toEqual([5]);
  });
});

describe('Backspace after list and quote markup', () => {
  it.each([
    ['turns a list marker into a continuation indent', '1. a\n2. |', '1. a\n   |'],
    ['removes extra blanks after the marker first', '- a\n-    |', '- a\n- |'],
    ['removes a quote mark', '> a\n> |', '> a\n|'],
  ])('%s', (_name, marked, expected) => {
    const cursor = marked.indexOf('|');
    let state = EditorState.create({
      doc: marked.replace('|', ''),
      selection: EditorSelection.single(cursor),
      extensions: markdown(),
    });
    ensureSyntaxTree(state, state.doc.length, 5000);
    // An empty update hands the finished parse to the state, which the command reads.
    state = state.update({}).state;
    expect(deleteMarkupBackward({ state, dispatch: (tr) => (state = tr.state) })).toBe(true);
    const head = state.selection.main.head;
    expect(`${state.doc.sliceString(0, head)}|${state.doc.sliceString(head)}`).toBe(expected);
  });
});
