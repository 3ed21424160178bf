import { describe, expect, it } from 'vitest';
import { clampRect, fitFrame, maximizeFrame, moveFrame, openFrame, restoreFrame } from './polishFrame';

const rect = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

describe('the polish window frame', () => {
  it.each([
    [{ width: 1000, height: 700 }, rect(40, 35, 920, 630)],
    [{ width: 2000, height: 1200 }, rect(280, 120, 1440, 960)],
    [{ width: 800, height: 500 }, rect(32, 25, 736, 450)],
    [{ width: 600, height: 400 }, rect(16, 16, 568, 368)],
  ])('opens on %j at %j', (viewport, expected) => {
    expect(openFrame(viewport).rect).toEqual(expected);
  });

  it('maximises over the viewport less the margins and restores to the size it had', () => {
    const moved = moveFrame(openFrame({ width: 1000, height: 700 }), rect(60, 40, 800, 500));
    const maximised = maximizeFrame(moved);
    expect(maximised.rect).toEqual(rect(16, 16, 968, 668));
    // A move reported while maximised changes nothing.
    expect(moveFrame(maximised, rect(0, 0, 700, 500))).toBe(maximised);
    expect(restoreFrame(maximised).rect).toEqual(rect(60, 40, 800, 500));
  });

  it('keeps the window inside a shrinking viewport and a maximised one over the new viewport', () => {
    const frame = moveFrame(openFrame({ width: 1000, height: 700 }), rect(60, 50, 900, 600));
    expect(fitFrame(frame, { width: 900, height: 640 }).rect).toEqual(rect(16, 24, 868, 600));
    const maximised = fitFrame(maximizeFrame(frame), { width: 900, height: 640 });
    expect(maximised.rect).toEqual(rect(16, 16, 868, 608));
    expect(restoreFrame(maximised).rect).toEqual(rect(16, 24, 868, 600));
  });

  it.each([
    ['pushed past the left and top', rect(-300, -50, 700, 450), rect(16, 16, 700, 450)],
    ['pushed past the right and bottom', rect(900, 900, 700, 450), rect(284, 234, 700, 450)],
    ['shrunk below the least size', rect(100, 100, 200, 100), rect(100, 100, 640, 420)],
    ['grown past the available area', rect(0, 0, 3000, 3000), rect(16, 16, 968, 668)],
  ])('a rect %s is clamped', (_case, asked, expected) => {
    expect(clampRect(asked, { width: 1000, height: 700 })).toEqual(expected);
  });

  it('centres the window when the viewport leaves no room at all', () => {
    expect(clampRect(rect(5, 5, 700, 450), { width: 30, height: 300 })).toEqual(rect(15, 16, 0, 268));
  });
});
