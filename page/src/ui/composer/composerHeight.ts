import { useCallback, useEffect, useState } from 'react';
import { useDeferredSave } from '../shared/useDeferredSave';

export const COMPOSER_MIN_HEIGHT = 120;
export const COMPOSER_PANE_RESERVE = 96;
export const ACTION_ROW_EXTENSION = 44;
export const HEIGHT_SAVE_DELAY_MS = 400;

/** Greatest composer height for a middle pane of the given height (never below the minimum). */
export function maxComposerHeight(paneHeight: number): number {
  return Math.max(COMPOSER_MIN_HEIGHT, paneHeight - COMPOSER_PANE_RESERVE);
}

/** Height during a drag: dragging up makes the box taller. */
export function draggedHeight(startHeight: number, startY: number, y: number, paneHeight: number): number {
  return Math.min(maxComposerHeight(paneHeight), Math.max(COMPOSER_MIN_HEIGHT, startHeight + (startY - y)));
}

/** The editor box takes the action row's place when the row is hidden. */
export function editorBoxHeight(height: number, showActionRow: boolean): number {
  return showActionRow ? height : height + ACTION_ROW_EXTENSION;
}

/**
 * Height of the composer: the stored value until a drag, the dragged value during and after
 * it, stored 400 ms after the last release.
 */
export function useComposerHeight(
  stored: number,
  store: (height: number) => Promise<unknown> | undefined,
  paneHeight: () => number,
) {
  const [live, setLive] = useState<number | null>(null);
  const save = useDeferredSave(store, HEIGHT_SAVE_DELAY_MS);

  // A newly stored height (including our own write) takes over from the local value.
  // biome-ignore lint/correctness/useExhaustiveDependencies: the stored height is the trigger
  useEffect(() => {
    if (!save.isPending()) setLive(null);
  }, [stored]);

  const startDrag = useCallback(
    (event: React.MouseEvent) => {
      event.preventDefault();
      const startY = event.clientY;
      const startHeight = live ?? stored;
      let latest = startHeight;
      const previousSelect = document.body.style.userSelect;
      document.body.style.userSelect = 'none';
      save.cancel();
      const move = (e: MouseEvent) => {
        latest = draggedHeight(startHeight, startY, e.clientY, paneHeight());
        setLive(latest);
      };
      const up = () => {
        document.body.style.userSelect = previousSelect;
        document.removeEventListener('mousemove', move);
        document.removeEventListener('mouseup', up);
        save.schedule(latest);
      };
      document.addEventListener('mousemove', move);
      document.addEventListener('mouseup', up);
    },
    [live, stored, paneHeight, save],
  );

  return { height: live ?? stored, startDrag };
}
