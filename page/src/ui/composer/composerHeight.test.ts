import { describe, expect, it } from 'vitest';
import { draggedHeight, editorBoxHeight, maxComposerHeight } from './composerHeight';

describe('composer height', () => {
  it.each([
    [200, 500, 450, 800, 250], // dragging up by 50 px grows the box
    [200, 500, 600, 800, 120], // never below 120
    [200, 500, 0, 600, 504], // never above the pane less 96
    [200, 500, 0, 150, 120], // a tiny pane still allows the minimum
  ])('start %d at y %d, pointer at %d, pane %d → %d', (start, startY, y, pane, expected) => {
    expect(draggedHeight(start, startY, y, pane)).toBe(expected);
  });

  it('the editor box takes the hidden action row’s 44 px', () => {
    expect(editorBoxHeight(200, false)).toBe(244);
    expect(editorBoxHeight(200, true)).toBe(200);
    expect(maxComposerHeight(100)).toBe(120);
  });
});
