import { ViewPlugin } from '@codemirror/view';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useDeferredSave } from '../shared/useDeferredSave';

export const FONT_SIZE_MIN = 12;
export const FONT_SIZE_MAX = 64;
export const FONT_SIZE_SAVE_DELAY_MS = 300;

export function clampFontSize(size: number): number {
  return Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, Math.round(size)));
}

/** The size after one zoom step; equal to `current` when already at the limit. */
export function zoomFontSize(current: number, step: number): number {
  return clampFontSize(current + step);
}

/**
 * Ctrl + wheel over the editor: consumed (no page zoom, no scrolling) and
 * reported as +1 (wheel up) or −1 (wheel down). The listener is not passive,
 * otherwise the browser would zoom the page anyway.
 */
export function ctrlWheelZoom(onStep: (step: 1 | -1) => void) {
  return ViewPlugin.define((view) => {
    const listener = (event: WheelEvent) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      event.stopPropagation();
      if (event.deltaY < 0) onStep(1);
      else if (event.deltaY > 0) onStep(-1);
    };
    view.dom.addEventListener('wheel', listener, { passive: false });
    return { destroy: () => view.dom.removeEventListener('wheel', listener) };
  });
}

/**
 * The composer's font zoom: shows a new size at once and stores it
 * `FONT_SIZE_SAVE_DELAY_MS` after the last step. Follows later changes of the
 * stored size. Returns the size to show and the `onFontZoom` handler.
 */
export function useFontZoom(storedSize: number, store: (size: number) => Promise<unknown> | undefined) {
  const [shown, setShown] = useState(storedSize);
  const shownRef = useRef(storedSize);
  const save = useDeferredSave(store, FONT_SIZE_SAVE_DELAY_MS);

  // biome-ignore lint/correctness/useExhaustiveDependencies: the stored size is the trigger
  useEffect(() => {
    // A stored value arriving while a zoom is pending is the older one: keep showing ours.
    if (save.isPending()) return;
    shownRef.current = storedSize;
    setShown(storedSize);
  }, [storedSize]);

  const onFontZoom = useCallback(
    (step: number) => {
      const next = zoomFontSize(shownRef.current, step);
      if (next === shownRef.current) return;
      shownRef.current = next;
      setShown(next);
      save.schedule(next);
    },
    [save],
  );

  return { fontSize: shown, onFontZoom };
}
