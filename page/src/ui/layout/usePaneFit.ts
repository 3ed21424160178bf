import { type RefObject, useLayoutEffect, useReducer, useRef } from 'react';
import { fitPanes, type RoomInputs } from './paneRoom';

export interface PaneFit {
  leftFits: boolean;
  rightFits: boolean;
  /** The row's width as last measured, in px (0 before the first measurement). */
  rowWidth: () => number;
}

/**
 * Which side panes fit the workbench row, followed live as the window is resized. The width is
 * kept outside React state: resizing re-renders the layout only when a pane's fit changes, not
 * on every frame of the resize.
 */
export function usePaneFit(
  row: RefObject<HTMLElement | null>,
  inputs: Omit<RoomInputs, 'rowWidth'>,
): PaneFit {
  const width = useRef(0);
  const latest = useRef(inputs);
  latest.current = inputs;
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const fit = fitPanes({ ...inputs, rowWidth: width.current });
  const shown = useRef(fit);
  shown.current = fit;

  // Measured before the first paint, so a small window never flashes all three panes.
  useLayoutEffect(() => {
    const el = row.current;
    if (!el) return;
    const measure = () => {
      width.current = el.getBoundingClientRect().width;
      const next = fitPanes({ ...latest.current, rowWidth: width.current });
      if (next.leftFits !== shown.current.leftFits || next.rightFits !== shown.current.rightFits) rerender();
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [row]);

  return { ...fit, rowWidth: () => width.current };
}
