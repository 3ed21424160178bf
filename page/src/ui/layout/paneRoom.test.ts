import { describe, expect, it } from 'vitest';
import { dragLimits, fitPanes, LIST_MIN_PX, MIDDLE_MIN_PX, panePx, SIDE_MIN_PX } from './paneRoom';

const shown = { left: 20, right: 24, leftShown: true, rightShown: true };

describe('pane room', () => {
  it.each([
    // The smallest window: the side panel gives way, the list keeps its floor of 200 px.
    [800, shown, true, false],
    // Just where both fit: 200 + 240 floors and the two 1 px handles leave exactly the middle's room.
    [LIST_MIN_PX + SIDE_MIN_PX + 2 + MIDDLE_MIN_PX, shown, true, true],
    [LIST_MIN_PX + SIDE_MIN_PX + 2 + MIDDLE_MIN_PX - 1, shown, true, false],
    [1024, shown, true, true],
    // Wide stored widths squeeze the middle even on a wide window; the side panel goes first.
    [1200, { ...shown, left: 30, right: 38 }, true, false],
    // Without the side panel the list alone may still be too wide; then it gives way too.
    [780, { ...shown, left: 34 }, false, false],
    // A hidden side panel takes no room (and a pane not shown never lacks it).
    [800, { ...shown, left: 34, rightShown: false }, true, true],
    // Not measured yet: nothing gives way.
    [0, shown, true, true],
  ])('a %d px row with %j: left fits %s, right fits %s', (rowWidth, panes, leftFits, rightFits) => {
    expect(fitPanes({ rowWidth, ...panes })).toEqual({ leftFits, rightFits });
  });

  it('a shown pane is its percentage of the row, but never below its floor', () => {
    expect([panePx('left', 20, 800), panePx('left', 20, 1200)]).toEqual([LIST_MIN_PX, 240]);
    expect([panePx('right', 24, 800), panePx('right', 24, 1200)]).toEqual([SIDE_MIN_PX, 288]);
  });

  it.each([
    // Wide row: the fixed percent limits hold.
    ['left', 1400, 336, 18, 34],
    ['right', 1600, 320, 16, 38],
    // At 800 px the list cannot be dragged below its 200 px floor (25 %)…
    ['left', 800, 0, 25, 34],
    // …nor so wide that the middle pane loses its room beside a 288 px side panel (32.7 %, kept whole).
    ['left', 1200, 288, 18, 32],
    // A floor of 17.1 % is kept whole upwards.
    ['right', 1400, 280, 18, 38],
    // 1000 − 200 − two handles − 520 leaves 27.8 %: the drag stops at 27.
    ['right', 1000, 200, 24, 27],
  ] as const)('dragging %s on a %d px row beside %d px: %d..%d %%', (side, row, other, min, max) => {
    expect(dragLimits(side, row, other)).toEqual({ min, max });
  });

  it('the width a drag stores, rounded, still leaves the middle its room', () => {
    for (const row of [800, 960, 1024, 1111, 1200, 1333, 1400]) {
      const left = 20;
      const right = dragLimits('right', row, panePx('left', left, row));
      for (const stored of [right.min, right.max].map(Math.round)) {
        const fit = fitPanes({ rowWidth: row, left, right: stored, leftShown: true, rightShown: true });
        // Either the side panel fits at the width stored, or it had no room at any width.
        expect(fit.rightFits || right.max === right.min, `${row} px, right ${stored} %`).toBe(true);
      }
    }
  });
});
