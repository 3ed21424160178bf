/**
 * Writes the page holds back for a moment (the draft save, the composer height and font size,
 * mirror files) register a flush here. Closing the desktop window, leaving the page or hiding it
 * writes them at once instead of dropping them: the desktop host calls
 * `window.kestoFlushPending()` and closes when it settles, and both runtimes flush on `pagehide`
 * and when the document becomes hidden.
 */

/**
 * Quiet time after which the input the window had queued has reached the page. The web view
 * hands the page one key at a time, while the host's request to flush overtakes them; so keys
 * typed just before a close may arrive while the flush runs.
 */
export const INPUT_SETTLE_MS = 150;

export type PendingFlush = () => Promise<unknown> | undefined;

declare global {
  interface Window {
    kestoFlushPending?: () => Promise<void>;
  }
}

const flushes = new Set<{ flush: PendingFlush }>();

/** Adds a flush; the returned function removes it again. */
export function registerPendingFlush(flush: PendingFlush): () => void {
  const entry = { flush };
  flushes.add(entry);
  return () => {
    flushes.delete(entry);
  };
}

/**
 * Starts every registered flush at once (the page may be frozen right after a `pagehide`
 * handler returns) and completes when all have settled. A failing flush is reported and does
 * not hold back the others.
 */
export async function flushAllPending(): Promise<void> {
  const running = [...flushes].map(({ flush }) => {
    try {
      return Promise.resolve(flush());
    } catch (error) {
      return Promise.reject(error);
    }
  });
  for (const outcome of await Promise.allSettled(running)) {
    if (outcome.status === 'rejected')
      console.error('[pendingWrites] a pending write failed:', outcome.reason);
  }
}

let inputsSeen = 0;
let installed = false;

function noteInput(event: Event): void {
  // A pointer that merely passes over the window changes nothing; a drag does.
  if (event.type === 'pointermove' && (event as PointerEvent).buttons === 0) return;
  inputsSeen += 1;
}

const INPUT_EVENTS = [
  'keydown',
  'keyup',
  'beforeinput',
  'input',
  'compositionend',
  'pointerdown',
  'pointerup',
  'pointermove',
];

/** Flushes, then again as long as input keeps arriving: what the user typed last is written too. */
export async function flushWhenInputSettles(): Promise<void> {
  for (;;) {
    const seen = inputsSeen;
    await flushAllPending();
    await new Promise((resolve) => setTimeout(resolve, INPUT_SETTLE_MS));
    if (inputsSeen === seen) return;
  }
}

/** Exposes the flush to the desktop host and flushes whenever the page is left or hidden. */
export function installPendingWriteFlush(): void {
  if (installed) return;
  installed = true;
  for (const type of INPUT_EVENTS) window.addEventListener(type, noteInput, { capture: true, passive: true });
  window.kestoFlushPending = flushWhenInputSettles;
  window.addEventListener('pagehide', () => {
    void flushAllPending();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') void flushAllPending();
  });
}
