import { useCallback, useEffect, useState } from 'react';
import type { DialogRect, WindowFrame } from '../shared';
import {
  DEFAULT_VIEWPORT,
  fitFrame,
  isWideViewport,
  maximizeFrame,
  moveFrame,
  openFrame,
  type PolishFrame,
  restoreFrame,
  type Viewport,
} from './polishFrame';

function measure(): Viewport {
  if (typeof window === 'undefined') return DEFAULT_VIEWPORT;
  return { width: window.innerWidth, height: window.innerHeight };
}

/**
 * The polish window's frame: opened afresh for every new request id, kept inside the viewport
 * as it resizes, and handed to the dialog only on a wide viewport.
 */
export function usePolishFrame(requestId: number | null) {
  const [frame, setFrame] = useState<PolishFrame>(() => openFrame(measure()));
  const [seenRequest, setSeenRequest] = useState(requestId);

  if (seenRequest !== requestId) {
    setSeenRequest(requestId);
    setFrame(openFrame(frame.viewport));
  }

  useEffect(() => {
    const onResize = () => setFrame((f) => fitFrame(f, measure()));
    window.addEventListener('resize', onResize);
    onResize();
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const onRectChange = useCallback((rect: DialogRect) => setFrame((f) => moveFrame(f, rect)), []);
  const toggleMaximized = useCallback(
    () => setFrame((f) => (f.maximized ? restoreFrame(f) : maximizeFrame(f))),
    [],
  );

  const wide = isWideViewport(frame.viewport);
  const windowFrame: WindowFrame | undefined = wide
    ? { rect: frame.rect, resizable: true, maximized: frame.maximized, onRectChange }
    : undefined;
  return { wide, maximized: frame.maximized, windowFrame, toggleMaximized };
}
