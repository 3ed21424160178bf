import { aiPolishShortcutPress, isReadyToSend, type ToastType } from '../../app';
import { matchShortcut, type ShortcutSettings } from './combo';
import { installHeldKeyTracking } from './heldKeys';

export const SEARCH_REQUEST_EVENT = 'kesto:search-request';

/** Marks the Markdown editor's root so text-field rules can tell it apart. */
export const MARKDOWN_EDITOR_ATTR = 'data-markdown-editor';

/** What the handlers read at the moment of each press (always current). */
export interface ShortcutContext {
  shortcuts: ShortcutSettings;
  fullscreen: boolean;
  draft: string;
  /** Active conversation id; null or empty when none. */
  activeId: string | null | undefined;
  aiKeyVerified: boolean;
}

export interface PageShortcutOptions {
  getContext(): ShortcutContext;
  toggleFullscreen(): void;
  sendMessage(): void;
  parkDraft(): void;
  /** Starts AI polish exactly as the composer's button does. */
  startAiPolish(): void;
  showToast(message: string, type: ToastType): void;
  /** Opens the quick picker; absent, its key does nothing. */
  openPicker?(): void;
  /**
   * Runs at the search key, before the search is asked for: the layout shows the pane that holds
   * the search box first, so the box can take focus while the key is still being handled.
   */
  beforeSearchRequest?(): void;
  /** The window to listen on; the page's own by default. */
  target?: Window;
}

export function raiseSearchRequest(win: Window = window): void {
  win.dispatchEvent(new Event(SEARCH_REQUEST_EVENT));
}

export function isDialogOpen(doc: Document = document): boolean {
  return doc.querySelector('[role="dialog"], [role="alertdialog"]') !== null;
}

/** An input, a text area or rich-text-editable content other than the Markdown editor. */
export function isTextField(el: Element | null): boolean {
  if (!el) return false;
  if (el.closest(`[${MARKDOWN_EDITOR_ATTR}]`)) return false;
  const tag = el.tagName;
  if (tag === 'INPUT' || tag === 'TEXTAREA') return true;
  return (el as HTMLElement).isContentEditable === true;
}

function isSearchKey(event: KeyboardEvent): boolean {
  return (
    (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'f'
  );
}

function consume(event: KeyboardEvent): void {
  event.preventDefault();
  event.stopPropagation();
}

/**
 * Installs the two page-wide key listeners and returns their removal.
 *
 * The first runs in the capture phase, ahead of everything in the page: the
 * search key (even over dialogs) and the full-screen keys (so they work while
 * typing). The second runs in the bubble phase, after the focused element had
 * its chance: send, park and AI polish when focus is elsewhere in the workbench.
 */
export function installPageShortcuts(options: PageShortcutOptions): () => void {
  const win = options.target ?? window;
  installHeldKeyTracking(win);
  const doc = win.document;

  const first = (event: KeyboardEvent) => {
    if (event.defaultPrevented || event.isComposing) return;
    if (isSearchKey(event)) {
      consume(event);
      options.beforeSearchRequest?.();
      raiseSearchRequest(win);
      return;
    }
    if (isDialogOpen(doc)) return;
    const ctx = options.getContext();
    // Ahead of the editor, so the picker opens from the middle of typing as well.
    if (
      options.openPicker &&
      ctx.shortcuts.pickerShortcut &&
      matchShortcut(event, ctx.shortcuts.pickerShortcut)
    ) {
      consume(event);
      options.openPicker();
    } else if (matchShortcut(event, ctx.shortcuts.fullscreenShortcut)) {
      consume(event);
      options.toggleFullscreen();
    } else if (ctx.fullscreen && matchShortcut(event, ctx.shortcuts.exitFullscreenShortcut)) {
      consume(event);
      options.toggleFullscreen();
    }
  };

  const second = (event: KeyboardEvent) => {
    if (event.defaultPrevented) return;
    if (isDialogOpen(doc) || isTextField(doc.activeElement)) return;
    const ctx = options.getContext();
    const ready = isReadyToSend(ctx.draft, ctx.activeId);
    if (matchShortcut(event, ctx.shortcuts.sendShortcut)) {
      if (ready) {
        consume(event);
        options.sendMessage();
      }
    } else if (matchShortcut(event, ctx.shortcuts.parkShortcut)) {
      if (ready) {
        consume(event);
        options.parkDraft();
      }
    } else if (matchShortcut(event, ctx.shortcuts.aiOptimizeShortcut)) {
      consume(event);
      const outcome = aiPolishShortcutPress(ctx.draft, ctx.aiKeyVerified);
      if (outcome.kind === 'toast') options.showToast(outcome.message, outcome.type);
      else options.startAiPolish();
    }
  };

  win.addEventListener('keydown', first, true);
  win.addEventListener('keydown', second);
  return () => {
    win.removeEventListener('keydown', first, true);
    win.removeEventListener('keydown', second);
  };
}
