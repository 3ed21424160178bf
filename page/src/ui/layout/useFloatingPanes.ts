import { type RefObject, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useActions } from '../../app';
import { focusableWithin, useEscapeLayer } from '../shared';
import { fitPanes, type Side } from './paneRoom';
import { paneWidths } from './paneWidths';
import type { PaneFit } from './usePaneFit';

export interface FloatingInputs {
  fit: PaneFit;
  fullscreen: boolean;
  leftHidden: boolean;
  rightHidden: boolean;
  /** Side panes shown by the stored flags (whether or not they fit). */
  leftShown: boolean;
  rightShown: boolean;
  /** The live widths of a drag under way, if any. */
  live: { left?: number; right?: number };
  /** Called when focus must go to a side's expand tab once the pane is put away. */
  focusTabNext: (side: Side) => void;
  /** Set to a call that floats the list pane for a search request when it has no room. */
  revealListForSearch?: RefObject<(() => void) | null>;
}

/**
 * A pane without room beside the middle pane collapses to its expand tab; the tab then calls it
 * up floating over the middle pane, as a drawer would, until Escape, a click beside it, a
 * choice in it, or a window wide enough for it puts it away. The stored hide flags stay as the
 * user set them.
 */
export function useFloatingPanes(p: FloatingInputs) {
  const workbench = useActions();
  const [floating, setFloating] = useState<Side | null>(null);
  const leftPane = useRef<HTMLElement>(null);
  const rightPane = useRef<HTMLElement>(null);
  const inline = { left: p.leftShown && p.fit.leftFits, right: p.rightShown && p.fit.rightFits };
  const floats = (side: Side) =>
    floating === side && !p.fullscreen && !inline[side] && !(side === 'left' ? p.leftHidden : p.rightHidden);
  const open = { left: inline.left || floats('left'), right: inline.right || floats('right') };

  const floatHasRoom = floating !== null && inline[floating];
  useEffect(() => {
    if (p.fullscreen || floatHasRoom) setFloating(null);
  }, [p.fullscreen, floatHasRoom]);

  // Read from the store at the moment of the call: a tab or a search key may come before the
  // render that follows a change of the hide flags.
  const fitsWhenShown = (side: Side) => {
    const s = workbench.getState().settings;
    const shown = { leftHidden: false, rightHidden: false, fullscreen: false, narrow: false };
    const w = paneWidths({ ...shown, stored: s.panelWidths, live: p.live });
    const f = fitPanes({
      rowWidth: p.fit.rowWidth(),
      left: w.left,
      right: w.right,
      leftShown: side === 'left' || !s.leftHidden,
      rightShown: side === 'right' || !s.rightHidden,
    });
    return side === 'left' ? f.leftFits : f.rightFits;
  };

  /** The expand tab: shows the pane again, floating if it has no room. */
  const expand = (side: Side) => {
    if (side === 'left' ? p.leftHidden : p.rightHidden)
      void workbench.updateSettings(side === 'left' ? { leftHidden: false } : { rightHidden: false });
    if (!fitsWhenShown(side)) setFloating(side);
  };
  const closeFloat = () => {
    const pane = floating === 'left' ? leftPane.current : rightPane.current;
    if (floating && pane?.contains(document.activeElement)) p.focusTabNext(floating);
    setFloating(null);
  };

  const reveal = p.revealListForSearch;
  useLayoutEffect(() => {
    if (!reveal) return;
    reveal.current = () => {
      if (!fitsWhenShown('left')) setFloating('left');
    };
    return () => {
      reveal.current = null;
    };
  });

  useEscapeLayer(leftPane, floats('left') ? closeFloat : null);
  useEscapeLayer(rightPane, floats('right') ? closeFloat : null);
  // A pane that comes up floating gives its first control focus, so the keyboard carries on
  // inside it; unless focus is in it already (the search box of a list floated by the search key).
  const leftFloats = floats('left');
  const rightFloats = floats('right');
  useEffect(() => {
    for (const [pane, up] of [
      [leftPane.current, leftFloats],
      [rightPane.current, rightFloats],
    ] as const)
      if (up && pane && !pane.contains(document.activeElement)) focusableWithin(pane)[0]?.focus();
  }, [leftFloats, rightFloats]);

  return { inline, open, floats, expand, closeFloat, drop: () => setFloating(null), leftPane, rightPane };
}
