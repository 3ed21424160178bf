/** Elements that can take focus inside a dialog, in document order. */
export const FOCUSABLE_SELECTOR = [
  'button:not([disabled])',
  'a[href]',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[contenteditable]:not([contenteditable="false"])',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

/** Marks an element a dialog should focus first (the Markdown editor sets it for `autoFocus`). */
export const AUTOFOCUS_SELECTOR = '[data-autofocus], [autofocus]';

export function focusableWithin(root: Element): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR));
}

/** Attribute carried by every open modal and confirm dialog; the last one in the page is on top. */
export const MODAL_ATTR = 'data-kesto-modal';

export function isTopmostModal(el: Element | null): boolean {
  if (!el) return false;
  const open = el.ownerDocument.querySelectorAll(`[${MODAL_ATTR}="open"]`);
  return open.length > 0 && open[open.length - 1] === el;
}

/**
 * Where Tab or Shift+Tab should move focus to keep it inside `items`, or null
 * when the browser's own order already does (or `items` is empty).
 */
export function trapTarget(
  items: readonly HTMLElement[],
  active: Element | null,
  backwards: boolean,
): HTMLElement | null {
  if (items.length === 0) return null;
  const index = active ? items.indexOf(active as HTMLElement) : -1;
  const first = items[0];
  const last = items[items.length - 1];
  if (index < 0) return backwards ? last : first;
  if (backwards && index === 0) return last;
  if (!backwards && index === items.length - 1) return first;
  return null;
}

/** Runs `fn` on the next animation frame; returns its cancellation. */
export function nextFrame(fn: () => void): () => void {
  if (typeof requestAnimationFrame === 'function') {
    const id = requestAnimationFrame(fn);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(fn, 16);
  return () => clearTimeout(id);
}

/**
 * A dialog's first focus, which runs a frame after it opens: by then the user may already have
 * clicked into a field of it, and taking focus from there would move the caret away mid-typing. So
 * focus already inside the dialog (other than on the dialog itself) stays where it is; otherwise it
 * goes to what `pick` chooses.
 */
export function placeFirstFocus(
  dialog: HTMLElement | null,
  pick: (dialog: HTMLElement) => HTMLElement | null,
): void {
  if (!dialog) return;
  const active = dialog.ownerDocument.activeElement;
  if (active && active !== dialog && dialog.contains(active)) return;
  pick(dialog)?.focus();
}

/**
 * Focus back to the element that had it before, if still in the page, else to a fallback selector.
 * Returns whether either was found.
 */
export function restoreFocus(previous: Element | null, fallbackSelector?: string): boolean {
  if (previous instanceof HTMLElement && previous.isConnected && previous !== previous.ownerDocument.body) {
    previous.focus();
    return true;
  }
  const el = fallbackSelector ? document.querySelector<HTMLElement>(fallbackSelector) : null;
  el?.focus();
  return el !== null;
}
