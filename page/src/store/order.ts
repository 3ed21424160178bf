import type { Conversation, ParkedItem } from './records';

export const ORDER_STEP = 1000;

/** Largest order of the set (0 when empty) plus one step. */
export function nextOrder(records: readonly { order: number }[]): number {
  let max = Number.NEGATIVE_INFINITY;
  for (const r of records) {
    if (typeof r.order === 'number' && r.order > max) max = r.order;
  }
  return (max === Number.NEGATIVE_INFINITY ? 0 : max) + ORDER_STEP;
}

/** Conversations above the focus line first, then by order. Use with a stable sort. */
export function byAboveLineThenOrder(a: Conversation, b: Conversation): number {
  if (Boolean(a.aboveLine) !== Boolean(b.aboveLine)) return a.aboveLine ? -1 : 1;
  return a.order - b.order;
}

/** Pinned parked items first, then by order. Use with a stable sort. */
export function byPinnedThenOrder(a: ParkedItem, b: ParkedItem): number {
  if (Boolean(a.pinned) !== Boolean(b.pinned)) return a.pinned ? -1 : 1;
  return a.order - b.order;
}

export function byOrder(a: { order: number }, b: { order: number }): number {
  return a.order - b.order;
}
