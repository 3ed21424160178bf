export const LEFT_LIMITS = { min: 18, max: 34 } as const;
export const RIGHT_LIMITS = { min: 16, max: 38 } as const;

export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

export interface PaneInputs {
  narrow: boolean;
  fullscreen: boolean;
  leftHidden: boolean;
  rightHidden: boolean;
  stored: { left: number; right: number };
  live: { left?: number; right?: number };
}

/**
 * Widths of the side panes in percent of the workbench row. The stored left width is clamped
 * on display; the stored right width is shown as stored until the next drag clamps it.
 */
export function paneWidths(p: PaneInputs): {
  left: number;
  right: number;
  leftShown: boolean;
  rightShown: boolean;
} {
  const leftShown = !p.fullscreen && !p.leftHidden;
  const rightShown = !p.fullscreen && !p.rightHidden;
  return {
    leftShown,
    rightShown,
    left: leftShown ? clamp(p.live.left ?? p.stored.left, LEFT_LIMITS.min, LEFT_LIMITS.max) : 0,
    right: rightShown ? (p.live.right ?? p.stored.right) : 0,
  };
}

/**
 * Width asked for by a drag of one handle, from the pointer and the row's box, within `limits`
 * (the side's percent limits unless narrower ones are given).
 */
export function dragWidth(
  side: 'left' | 'right',
  pointerX: number,
  row: { left: number; right: number; width: number },
  limits: { min: number; max: number } = side === 'left' ? LEFT_LIMITS : RIGHT_LIMITS,
) {
  if (row.width <= 0) return undefined;
  const asked = side === 'left' ? pointerX - row.left : row.right - pointerX;
  return clamp((asked / row.width) * 100, limits.min, limits.max);
}

/** What a finished drag stores: both sides, rounded, the undragged one as it was. */
export function widthsAfterDrag(
  stored: { left: number; right: number },
  live: { left?: number; right?: number },
) {
  return { left: Math.round(live.left ?? stored.left), right: Math.round(live.right ?? stored.right) };
}

/** What the page-wide search request does to the layout. */
export function searchRequestDecisions(narrow: boolean, leftHidden: boolean, fullscreen: boolean) {
  return {
    leaveFullscreen: !narrow && fullscreen,
    showLeftPane: !narrow && leftHidden,
    openLeftDrawer: narrow,
  };
}
