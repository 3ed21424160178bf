import { useEffect, useState } from 'react';
import { afterNextPaint } from '../../host/afterPaint';

/**
 * `on`, except that turning true waits until the frame after it has been painted; turning false
 * is at once. What `on` brings in then gets a frame of its own instead of sharing one with the
 * work that turned it on.
 */
export function useShownAfterPaint(on: boolean): boolean {
  const [shown, setShown] = useState(on);
  useEffect(() => {
    if (!on) {
      setShown(false);
      return;
    }
    return afterNextPaint(() => setShown(true));
  }, [on]);
  return on && shown;
}
