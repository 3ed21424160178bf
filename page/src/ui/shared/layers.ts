import { type RefObject, useEffect, useRef } from 'react';

/**
 * Carried by every open layer that Escape can close: drawers, dialogs, confirm
 * dialogs. Drawers live in the page and dialogs are drawn at the end of the
 * body, so the last open layer in document order is the innermost one.
 */
export const LAYER_ATTR = 'data-kesto-layer';

/** The attribute to spread on a layer's element: `open` while it answers keys, else `closed`. */
export function layerAttr(open: boolean): Record<string, string> {
  return { [LAYER_ATTR]: open ? 'open' : 'closed' };
}

function openLayers(doc: Document): Element[] {
  return Array.from(doc.querySelectorAll(`[${LAYER_ATTR}="open"]`));
}

export function isTopmostLayer(el: Element | null): boolean {
  if (!el) return false;
  const open = openLayers(el.ownerDocument);
  return open.length > 0 && open[open.length - 1] === el;
}

/**
 * When focus is lost with `leaving` (it sits on the body or inside `leaving`),
 * gives it to the innermost open layer beneath: a dialog opened from a drawer
 * whose opener has gone (a deleted card) leaves focus in the drawer rather
 * than on the page behind it.
 */
export function focusInnermostLayer(leaving: Element | null, doc: Document = document): void {
  const active = doc.activeElement;
  const lost = !active || active === doc.body || (leaving?.contains(active) ?? false);
  if (!lost) return;
  const below = openLayers(doc).filter((el) => !leaving || (el !== leaving && !leaving.contains(el)));
  const target = below[below.length - 1];
  if (target instanceof HTMLElement) target.focus({ preventScroll: true });
}

/**
 * Hands Escape to the layer at `ref` while it is the innermost open layer; the
 * press is then consumed so nothing beneath it closes as well. A layer whose
 * `onEscape` is null (a dialog that cannot be closed right now) still keeps
 * the press from the layers beneath it.
 *
 * Every layer listens on the window; a press that an inner layer (or a field
 * inside it) has already consumed is left alone, and a layer that is not the
 * innermost ignores the press, so the order the listeners were added in does
 * not matter.
 */
export function useEscapeLayer(ref: RefObject<HTMLElement | null>, onEscape: (() => void) | null): void {
  const latest = useRef(onEscape);
  latest.current = onEscape;

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
      const handler = latest.current;
      if (!handler || !isTopmostLayer(ref.current)) return;
      event.preventDefault();
      event.stopPropagation();
      handler();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [ref]);
}
