/**
 * The physical keys currently held down, page-wide.
 *
 * Browsers report `ctrlKey` for both Control keys alike; only the key codes of
 * the presses tell them apart. The listeners are installed when this module is
 * first evaluated — before any component mounts — and in the capture phase, so
 * every other key handler in the page already sees the current set.
 */

const held = new Set<string>();
let installedOn: Window | null = null;

function onKeyDown(event: KeyboardEvent): void {
  if (event.code) held.add(event.code);
}

function onKeyUp(event: KeyboardEvent): void {
  if (event.code) held.delete(event.code);
}

function onBlur(event: FocusEvent): void {
  // Focus events of elements do not bubble, but be strict anyway: only the
  // window losing focus means key releases may go unseen.
  const target = event.target as { nodeType?: number } | null;
  if (!target || target.nodeType === undefined) held.clear();
}

/** Installs the tracking listeners once; later calls do nothing. */
export function installHeldKeyTracking(win: Window = window): void {
  if (installedOn) return;
  installedOn = win;
  win.addEventListener('keydown', onKeyDown, true);
  win.addEventListener('keyup', onKeyUp, true);
  win.addEventListener('blur', onBlur);
}

export function isKeyHeld(code: string): boolean {
  return held.has(code);
}

/** Forgets every held key (also what losing window focus does). */
export function clearHeldKeys(): void {
  held.clear();
}

if (typeof window !== 'undefined') installHeldKeyTracking(window);
