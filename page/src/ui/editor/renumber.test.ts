import { EditorState, Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { lineShape, renumberDoc, renumberOnChange, renumberText } from './renumber';

const lines = (...l: string[]) => l.join('\n');

describe('renumberText', () => {
  it.each([
    ['counts on across a divider', lines('1. a', '---', '5. b'), lines('1. a', '---', '2. b')],
    [
      'counts on across blank lines',
      lines('1. a', '', '  ', '7. b', '1. c'),
      lines('1. a', '', '  ', '2. b', '3. c'),
    ],
    [
      'other thematic breaks keep the run',
      lines('1. a', '* * *', '9. b', '___', '9. c'),
      lines('1. a', '* * *', '2. b', '___', '3. c'),
    ],
    ['a typed «9.» on an empty line after an item', lines('1. a', '9.'), lines('1. a', '2.')],
    ['a run starts at its own number', lines('3. a', '9. b'), lines('3. a', '4. b')],
    ['leading zeros are replaced', lines('01. a', '02. b'), lines('1. a', '2. b')],
    ['")" and "." are different runs', lines('1) a', '1. b', '5. c'), lines('1) a', '1. b', '2. c')],
    [
      'indentation starts a new run',
      lines('1. a', '   4. x', '   9. y', '3. b'),
      lines('1. a', '   4. x', '   5. y', '3. b'),
    ],
    ['a prose line ends the run', lines('1. a', 'text', '5. b'), lines('1. a', 'text', '5. b')],
    ['a bullet line ends the run', lines('1. a', '- x', '5. b'), lines('1. a', '- x', '5. b')],
    ['tab after the marker', lines('1.\ta', '3.\tb'), lines('1.\ta', '2.\tb')],
    [
      'prose with digits is untouched',
      lines('1. a', '2024.5.1 会议', '3.14 圆周率'),
      lines('1. a', '2024.5.1 会议', '3.14 圆周率'),
    ],
    [
      'numbers beyond double precision stay exact',
      lines('123456789012345678. a', '1. b'),
      lines('123456789012345678. a', '123456789012345679. b'),
    ],
    ['the draft seed', `1. ${'\n'.repeat(8)}`, `1. ${'\n'.repeat(8)}`],
  ])('%s', (_name, input, expected) => {
    expect(renumberText(input)).toBe(expected);
  });

  it('gives no changes for a correctly numbered list, and offsets of the digits otherwise', () => {
    expect(renumberDoc(Text.of(['1. a', '2. b']))).toEqual([]);
    expect(renumberDoc(Text.of(['1. a', '  ', '10. b', '7. c']))).toEqual([
      { from: 8, to: 10, insert: '2' },
      { from: 14, to: 15, insert: '3' },
    ]);
  });

  it('handles a long numbered document in one pass', () => {
    const doc: string[] = [];
    for (let i = 0; i < 50_000; i++) doc.push(i % 2 ? '---' : `${i === 10 ? 999 : 1}. item`);
    const changes = renumberDoc(Text.of(doc));
    expect(changes).toHaveLength(25_000 - 1);
    expect(renumberText(doc.join('\n')).split('\n')[49_998]).toBe('25000. item');
  });
});

describe('renumbering as the text is edited', () => {
  it('tells the lines that matter to numbering apart', () => {
    expect(lineShape('  12. 文本')).toBe(lineShape('  12. 其他文本'));
    for (const [a, b] of [
      ['1. a', '2. a'],
      ['1. a', '1) a'],
      ['1. a', ' 1. a'],
      ['1. a', '1.a'],
      ['1.', 'x1.'],
      ['', 'text'],
      ['--', '---'],
    ]) {
      expect(lineShape(a), `${a} / ${b}`).not.toBe(lineShape(b));
    }
    expect(lineShape('')).toBe(lineShape('* * *'));
  });

  it('keeps a numbered document numbered through any run of edits, whichever edits skip the pass', () => {
    // A fixed pseudo-random walk of small edits: typing, digits, markers, line breaks, deletions.
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const pieces = ['a', '文', '1', '9', '.', ')', ' ', '\n', '-', '*', '\t', '0', '\n7. x', '\n', '2. '];
    const start = lines('1. a', '2. b', '', '3. c', '---', '4. d', 'text', '1) e', '2) f');
    const fresh = () => EditorState.create({ doc: start, extensions: [renumberOnChange()] });
    let state = fresh();
    for (let step = 0; step < 3000; step++) {
      // Deletions wear the text down: start again from the list when little is left of it.
      if (state.doc.lines < 4) state = fresh();
      // Half the edits land in the first characters of a line, where the numbering is decided.
      const line = state.doc.line(1 + random(state.doc.lines));
      const at = random(2) ? Math.min(line.to, line.from + random(5)) : random(state.doc.length + 1);
      const change =
        random(6) === 0 && at < state.doc.length
          ? { from: at, to: Math.min(state.doc.length, at + 1 + random(3)) }
          : { from: at, insert: pieces[random(pieces.length)] };
      state = state.update({ changes: change, userEvent: 'input' }).state;
      const text = state.doc.toString();
      expect(renumberText(text), `after step ${step}`).toBe(text);
    }
  });
});
