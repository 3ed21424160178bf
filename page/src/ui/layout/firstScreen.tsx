import { startTransition, useEffect, useState } from 'react';
import { afterNextPaint } from '../../host/afterPaint';

// A start is usable once the list and the composer are on screen. The sent messages and the side
// panel are not needed for that, and building them (cards with rendered Markdown, favourites,
// parked drafts) in the same frame would hold it up, so they come in the frame after it. That
// happens once in the page's life: whatever mounts later shows at once.

let painted = false;
const listeners = new Set<() => void>();

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** From now on everything held back for the first screen shows. */
export function markFirstScreenPainted(): void {
  if (painted) return;
  painted = true;
  for (const listener of [...listeners]) listener();
}

/** For the workbench: its first commit is the first screen, marked painted once it has been. */
export function useFirstScreenMark(): void {
  useEffect(() => afterNextPaint(markFirstScreenPainted), []);
}

/**
 * Whether the first screen has been painted: a part held back for it shows once this is true.
 * What it brings in is rendered as a transition, in slices, so a key typed meanwhile is not kept
 * waiting for the whole of it.
 */
export function useFirstScreenPainted(): boolean {
  const [shown, setShown] = useState(painted);
  useEffect(() => {
    if (painted) {
      setShown(true);
      return;
    }
    return subscribe(() => startTransition(() => setShown(true)));
  }, []);
  return shown;
}

/** Tests only: back to a page that has not painted its first screen. */
export function resetFirstScreenForTests(): void {
  painted = false;
}
