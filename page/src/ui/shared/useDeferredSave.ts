import { useCallback, useEffect, useMemo, useRef } from 'react';
import { registerPendingFlush } from '../../host/pendingWrites';

type Save<T> = (value: T) => Promise<unknown> | undefined;

/**
 * Stores a value `delayMs` after the last call to `schedule`, so that a drag or a run of wheel
 * steps writes once. While a value waits it is registered with the pending writes, so closing
 * the window or hiding the page stores it at once; unmounting stores it too.
 */
export function useDeferredSave<T>(save: Save<T>, delayMs: number) {
  const saveRef = useRef(save);
  saveRef.current = save;
  const pending = useRef<{ value: T; timer: ReturnType<typeof setTimeout>; unregister: () => void } | null>(
    null,
  );

  const flush = useCallback(() => {
    const waiting = pending.current;
    if (!waiting) return undefined;
    pending.current = null;
    clearTimeout(waiting.timer);
    waiting.unregister();
    return saveRef.current(waiting.value);
  }, []);

  const schedule = useCallback(
    (value: T) => {
      const waiting = pending.current;
      if (waiting) clearTimeout(waiting.timer);
      pending.current = {
        value,
        timer: setTimeout(flush, delayMs),
        unregister: waiting?.unregister ?? registerPendingFlush(flush),
      };
    },
    [flush, delayMs],
  );

  /** Drops a waiting value without storing it (a new drag takes over). */
  const cancel = useCallback(() => {
    const waiting = pending.current;
    if (!waiting) return;
    pending.current = null;
    clearTimeout(waiting.timer);
    waiting.unregister();
  }, []);

  useEffect(() => () => void flush(), [flush]);

  const isPending = useCallback(() => pending.current !== null, []);
  return useMemo(() => ({ schedule, cancel, flush, isPending }), [schedule, cancel, flush, isPending]);
}
