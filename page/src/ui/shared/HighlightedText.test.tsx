import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { HighlightedText, highlightSegments } from './HighlightedText';

afterEach(cleanup);

const marks = (text: string, query: string) =>
  highlightSegments(text, query)
    .map((s) => (s.marked ? `[${s.text}]` : s.text))
    .join('');

describe('highlightSegments', () => {
  it.each([
    ['AbcaB', 'ab', '[Ab]c[aB]'],
    ['aaa', 'aa', '[aa]a'],
    ['text', '  ', 'text'],
    ['text', '', 'text'],
    ['a.b a-b', '.', 'a[.]b a-b'],
    ['对话列表与对话', ' 对话 ', '[对话]列表与[对话]'],
    ['', 'x', ''],
  ])('%j with %j → %j', (text, query, expected) => {
    expect(marks(text, query)).toBe(expected);
  });
});

describe('HighlightedText', () => {
  it('marks each occurrence and keeps the text as written', () => {
    const { container } = render(<HighlightedText text="AbcaB" query="AB" />);
    expect(container.textContent).toBe('AbcaB');
    expect(Array.from(container.querySelectorAll('mark')).map((m) => m.textContent)).toEqual(['Ab', 'aB']);
  });
});
