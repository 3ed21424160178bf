import { describe, expect, it } from 'vitest';
import { trapTarget } from './focus';

describe('trapTarget', () => {
  const [a, b, c] = ['a', 'b', 'c'].map(() => document.createElement('button'));
  const items = [a, b, c];
  const outside = document.createElement('input');

  it.each([
    ['Tab from outside goes to the first', outside, false, a],
    ['Shift+Tab from outside goes to the last', outside, true, c],
    ['Tab on the last wraps to the first', c, false, a],
    ['Shift+Tab on the first wraps to the last', a, true, c],
    ['Tab in the middle keeps the normal order', a, false, null],
    ['Shift+Tab in the middle keeps the normal order', c, true, null],
    ['nothing focused counts as outside', null, false, a],
  ])('%s', (_name, active, backwards, expected) => {
    expect(trapTarget(items, active, backwards)).toBe(expected);
  });

  it('has no target without items', () => {
    expect(trapTarget([], a, false)).toBeNull();
  });
});
