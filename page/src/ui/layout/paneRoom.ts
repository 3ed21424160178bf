import { clamp, LEFT_LIMITS, RIGHT_LIMITS } from './paneWidths';

/**
 * Narrowest a shown pane may get, in px. Below these the list's titles and the side cards'
 * titles shrink to a few characters, so a pane never shows narrower than this.
 */
export const LIST_MIN_PX = 200;
export const SIDE_MIN_PX = 240;
/**
 * Room the middle pane keeps: the composer's action row (fixed content selector, park,
 * full screen, AI polish and send, all labelled) on one line, with the selector at a useful width.
 */
export const MIDDLE_MIN_PX = 520;

/** Each pane shown beside the middle pane brings its 1 px drag handle. */
const HANDLE_PX = 1;

export type Side = 'left' | 'right';

export interface RoomInputs {
  /** Width of the workbench row in px; 0 when not measured yet (everything fits then). */
  rowWidth: number;
  /** The side panes' widths in percent of the row, as the layout shows them. */
  left: number;
  right: number;
  leftShown: boolean;
  rightShown: boolean;
}

/** A shown pane's width in px: its percentage of the row, but never below its floor. */
export function panePx(side: Side, percent: number, rowWidth: number): number {
  return Math.max((percent / 100) * rowWidth, side === 'left' ? LIST_MIN_PX : SIDE_MIN_PX);
}

/**
 * Which shown panes fit beside a middle pane of at least MIDDLE_MIN_PX. The side panel gives way
 * first (the list is how the user finds their work), then the list. A pane that does not fit
 * collapses to its expand tab; its stored hide flag is untouched, so it returns by itself once
 * the window has room again.
 */
export function fitPanes(p: RoomInputs): { leftFits: boolean; rightFits: boolean } {
  if (p.rowWidth <= 0) return { leftFits: true, rightFits: true };
  const left = p.leftShown ? panePx('left', p.left, p.rowWidth) + HANDLE_PX : 0;
  const right = p.rightShown ? panePx('right', p.right, p.rowWidth) + HANDLE_PX : 0;
  // Half a pixel of slack: a pane dragged to the very limit must not give way to rounding.
  const room = (middle: number) => middle >= MIDDLE_MIN_PX - 0.5;
  const rightFits = room(p.rowWidth - left - right);
  const leftFits = room(p.rowWidth - left - (rightFits ? right : 0));
  return { leftFits, rightFits };
}

/**
 * The limits, in percent, of a drag of one side's handle, beside the other pane's `otherPx`
 * (0 when it is not shown). Besides the fixed percent limits, the
 * pane cannot be dragged below its floor (it would not get narrower on screen) nor so wide that
 * the middle pane loses its room (the other pane would have to give way mid-drag). Both are
 * whole numbers, as the release stores the width rounded: rounding up past the room would push
 * the pane out the moment the drag ends.
 */
export function dragLimits(side: Side, rowWidth: number, otherPx: number): { min: number; max: number } {
  const limits = side === 'left' ? LEFT_LIMITS : RIGHT_LIMITS;
  if (rowWidth <= 0) return limits;
  const floor = ((side === 'left' ? LIST_MIN_PX : SIDE_MIN_PX) / rowWidth) * 100;
  const handles = HANDLE_PX + (otherPx > 0 ? HANDLE_PX : 0);
  const roomy = ((rowWidth - otherPx - handles - MIDDLE_MIN_PX) / rowWidth) * 100;
  const min = clamp(Math.ceil(floor), limits.min, limits.max);
  return { min, max: Math.max(min, Math.min(limits.max, Math.floor(roomy))) };
}
