/** Runs `fn` at the start of the next frame (or soon, where there are no frames); returns its cancellation. */
function onNextFrame(fn: () => void): () => void {
  if (typeof requestAnimationFrame === 'function') {
    const id = requestAnimationFrame(() => fn());
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(fn, 16);
  return () => clearTimeout(id);
}

/** Runs `fn` in a task of its own, queued now; returns its cancellation. */
function inNewTask(fn: () => void): () => void {
  if (typeof MessageChannel === 'function') {
    const channel = new MessageChannel();
    let cancelled = false;
    channel.port1.onmessage = () => {
      channel.port1.close();
      if (!cancelled) fn();
    };
    channel.port2.postMessage(null);
    return () => {
      cancelled = true;
      channel.port1.close();
    };
  }
  const id = setTimeout(fn, 0);
  return () => clearTimeout(id);
}

/** Runs `fn` in a task of its own once the next frame has been painted; returns its cancellation. */
export function afterNextPaint(fn: () => void): () => void {
  let cancel = onNextFrame(() => {
    // A task queued from the frame's callbacks runs once that frame has been painted.
    cancel = inNewTask(fn);
  });
  return () => cancel();
}

/**
 * Spreads one heavy job over frames: `build` runs in a task of its own once the next frame has
 * been painted, and `apply` gets its result at the start of the frame after that, so the work
 * that changes the page is laid out and painted in a frame of its own. Returns the cancellation
 * of whatever has not run yet.
 */
export function buildAfterPaint<T>(build: () => T, apply: (built: T) => void): () => void {
  let cancel = afterNextPaint(() => {
    const built = build();
    cancel = onNextFrame(() => apply(built));
  });
  return () => cancel();
}
