import { describe, expect, it } from 'vitest';
import { composeFinalText } from './compose';

describe('composeFinalText', () => {
  it.each([
    ['hello', '   ', 'hello'],
    ['hello', '', 'hello'],
    ['hello', null, 'hello'],
    [`1. task${'\n'.repeat(8)}`, 'Rules', `1. task${'\n'.repeat(10)}Rules`],
    ['a', '  keep my blanks \n', 'a\n\n  keep my blanks \n'],
  ])('%j + %j', (text, fixed, expected) => {
    expect(composeFinalText(text, fixed)).toBe(expected);
  });
});
