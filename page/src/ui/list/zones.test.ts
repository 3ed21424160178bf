import { describe, expect, it } from 'vitest';
import { EMPTY_ABOVE_ID, EMPTY_BELOW_ID, FOCUS_LINE_ID, type ZoneIds, zonesAfterDrop } from './zones';

describe('zonesAfterDrop', () => {
  const zones: ZoneIds = { above: ['a', 'b'], below: ['c', 'd'] };
  it.each<[string, ZoneIds, string, string | null, ZoneIds | null]>([
    ['no target', zones, 'a', null, null],
    ['onto itself', zones, 'a', 'a', null],
    ['within the zone above', zones, 'a', 'b', { above: ['b', 'a'], below: ['c', 'd'] }],
    ['down across the line onto a row', zones, 'a', 'c', { above: ['b'], below: ['c', 'a', 'd'] }],
    ['up across the line onto a row', zones, 'd', 'b', { above: ['a', 'd', 'b'], below: ['c'] }],
    [
      'downwards onto the line: first below',
      zones,
      'b',
      FOCUS_LINE_ID,
      { above: ['a'], below: ['b', 'c', 'd'] },
    ],
    [
      'upwards onto the line: last above',
      zones,
      'c',
      FOCUS_LINE_ID,
      { above: ['a', 'b', 'c'], below: ['d'] },
    ],
    [
      'the only row above onto the empty area below',
      { above: ['a'], below: [] },
      'a',
      EMPTY_BELOW_ID,
      { above: [], below: ['a'] },
    ],
    [
      'onto the empty area above',
      { above: [], below: ['c', 'd'] },
      'd',
      EMPTY_ABOVE_ID,
      { above: ['d'], below: ['c'] },
    ],
    ['the line itself is never dragged', zones, FOCUS_LINE_ID, 'a', null],
    ['an unknown target', zones, 'a', 'zzz', null],
  ])('%s', (_name, start, active, over, expected) => {
    expect(zonesAfterDrop(start, active, over)).toEqual(expected);
  });
});
