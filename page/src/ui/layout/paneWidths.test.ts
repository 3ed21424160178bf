import { describe, expect, it } from 'vitest';
import { dragWidth, paneWidths, searchRequestDecisions, widthsAfterDrag } from './paneWidths';

const base = {
  narrow: false,
  fullscreen: false,
  leftHidden: false,
  rightHidden: false,
  stored: { left: 20, right: 24 },
  live: {},
};

describe('pane widths', () => {
  it.each([
    [{ stored: { left: 10, right: 24 } }, 18, 24],
    [{ stored: { left: 50, right: 24 } }, 34, 24],
    [{ stored: { left: 20, right: 60 } }, 20, 60],
    [{ live: { left: 25.6 } }, 25.6, 24],
    [{ leftHidden: true }, 0, 24],
    [{ fullscreen: true }, 0, 0],
  ])('%j → left %d, right %d', (over, left, right) => {
    const w = paneWidths({ ...base, ...over });
    expect([w.left, w.right]).toEqual([left, right]);
  });

  it('drags clamp to their limits and a release stores both sides rounded', () => {
    const row = { left: 100, right: 1100, width: 1000 };
    expect(dragWidth('left', 356, row)).toBeCloseTo(25.6);
    expect(dragWidth('left', 110, row)).toBe(18);
    expect(dragWidth('right', 1100 - 600, row)).toBe(38);
    expect(dragWidth('left', 500, { left: 0, right: 0, width: 0 })).toBeUndefined();
    expect(widthsAfterDrag({ left: 20, right: 23.7 }, { left: 25.6 })).toEqual({ left: 26, right: 24 });
  });

  it.each([
    [false, true, true, { leaveFullscreen: true, showLeftPane: true, openLeftDrawer: false }],
    [false, false, false, { leaveFullscreen: false, showLeftPane: false, openLeftDrawer: false }],
    [true, true, true, { leaveFullscreen: false, showLeftPane: false, openLeftDrawer: true }],
  ])('search request narrow=%s leftHidden=%s fullscreen=%s', (narrow, leftHidden, fullscreen, expected) => {
    expect(searchRequestDecisions(narrow, leftHidden, fullscreen)).toEqual(expected);
  });
});
