import { Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { renumberDoc, renumberText } from './renumber';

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
