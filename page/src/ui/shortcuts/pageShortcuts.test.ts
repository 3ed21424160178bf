import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AI_EMPTY_DRAFT_MESSAGE, AI_KEY_MISSING_MESSAGE } from '../../app';
import { DEFAULT_SHORTCUTS } from './combo';
import { clearHeldKeys } from './heldKeys';
import {
  installPageShortcuts,
  MARKDOWN_EDITOR_ATTR,
  SEARCH_REQUEST_EVENT,
  type ShortcutContext,
} from './pageShortcuts';

let ctx: ShortcutContext;
let uninstall: () => void;
const actions = {
  toggleFullscreen: vi.fn(),
  sendMessage: vi.fn(),
  parkDraft: vi.fn(),
  startAiPolish: vi.fn(),
  showToast: vi.fn(),
  beforeSearchRequest: vi.fn(),
};

function press(
  target: EventTarget,
  code: string,
  key: string,
  mods: Partial<KeyboardEventInit> = {},
): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true, ...mods });
  target.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  ctx = {
    shortcuts: { ...DEFAULT_SHORTCUTS },
    fullscreen: false,
    draft: '1. hello',
    activeId: 'c1',
    aiKeyVerified: false,
  };
  for (const fn of Object.values(actions)) fn.mockReset();
  uninstall = installPageShortcuts({ getContext: () => ctx, ...actions });
});

afterEach(() => {
  uninstall();
  clearHeldKeys();
  document.body.innerHTML = '';
});

describe('search key', () => {
  it.each([
    [{ ctrlKey: true }, 'f'],
    [{ metaKey: true }, 'F'],
  ])(
    'raises the search request even with a dialog open, after the layout was readied (%j %s)',
    (mods, key) => {
      document.body.innerHTML = '<div role="dialog"><input id="inside"></div>';
      const order: string[] = [];
      actions.beforeSearchRequest.mockImplementation(() => order.push('layout'));
      const heard = vi.fn(() => order.push('request'));
      window.addEventListener(SEARCH_REQUEST_EVENT, heard);
      const inside = document.getElementById('inside') as HTMLInputElement;
      const laterHandler = vi.fn();
      inside.addEventListener('keydown', laterHandler);
      const event = press(inside, 'KeyF', key, mods);
      window.removeEventListener(SEARCH_REQUEST_EVENT, heard);
      expect(order).toEqual(['layout', 'request']);
      expect(event.defaultPrevented).toBe(true);
      expect(laterHandler).not.toHaveBeenCalled();
    },
  );

  it('leaves Ctrl+Shift+F alone', () => {
    const heard = vi.fn();
    window.addEventListener(SEARCH_REQUEST_EVENT, heard);
    press(document.body, 'KeyF', 'F', { ctrlKey: true, shiftKey: true });
    window.removeEventListener(SEARCH_REQUEST_EVENT, heard);
    expect(heard).not.toHaveBeenCalled();
  });
});

describe('full screen keys', () => {
  it('toggles on F3, also while typing in a text field', () => {
    document.body.innerHTML = '<input id="field">';
    press(document.getElementById('field') as HTMLElement, 'F3', 'F3');
    expect(actions.toggleFullscreen).toHaveBeenCalledTimes(1);
  });

  it('leaves full screen on Escape only while in full screen', () => {
    const outside = press(document.body, 'Escape', 'Escape');
    expect(actions.toggleFullscreen).not.toHaveBeenCalled();
    expect(outside.defaultPrevented).toBe(false);
    ctx.fullscreen = true;
    press(document.body, 'Escape', 'Escape');
    press(document.body, 'F3', 'F3');
    expect(actions.toggleFullscreen).toHaveBeenCalledTimes(2);
  });

  it('does nothing while a dialog is open, or for a press already handled', () => {
    document.body.innerHTML = '<div role="alertdialog"></div>';
    press(document.body, 'F3', 'F3');
    document.body.innerHTML = '';
    const handled = new KeyboardEvent('keydown', { key: 'F3', code: 'F3', bubbles: true, cancelable: true });
    handled.preventDefault();
    window.dispatchEvent(handled);
    expect(actions.toggleFullscreen).not.toHaveBeenCalled();
  });
});

describe('send, park and AI polish outside the editor', () => {
  it('sends on RightCtrl+Enter and polishes on LeftCtrl+Enter', () => {
    document.body.innerHTML = '<button id="b">x</button>';
    const button = document.getElementById('b') as HTMLButtonElement;
    button.focus();
    press(button, 'ControlRight', 'Control', { ctrlKey: true });
    const send = press(button, 'Enter', 'Enter', { ctrlKey: true });
    expect(actions.sendMessage).toHaveBeenCalledTimes(1);
    expect(send.defaultPrevented).toBe(true);
    clearHeldKeys();
    press(button, 'ControlLeft', 'Control', { ctrlKey: true });
    press(button, 'Enter', 'Enter', { ctrlKey: true });
    expect(actions.showToast).toHaveBeenCalledWith(AI_KEY_MISSING_MESSAGE, 'error');
    ctx.aiKeyVerified = true;
    press(button, 'Enter', 'Enter', { ctrlKey: true });
    expect(actions.startAiPolish).toHaveBeenCalledTimes(1);
  });

  it('leaves send and park alone when the draft is blank or no conversation is active', () => {
    ctx.draft = '  \n\n';
    const park = press(document.body, 'Enter', 'Enter', { altKey: true });
    expect(park.defaultPrevented).toBe(false);
    ctx.draft = 'x';
    ctx.activeId = null;
    press(document.body, 'Enter', 'Enter', { altKey: true });
    expect(actions.parkDraft).not.toHaveBeenCalled();
    ctx.activeId = 'c1';
    press(document.body, 'Enter', 'Enter', { altKey: true });
    expect(actions.parkDraft).toHaveBeenCalledTimes(1);
  });

  it('consumes the AI polish key with a blank draft and says why', () => {
    ctx.draft = '\n\n';
    press(document.body, 'ControlLeft', 'Control', { ctrlKey: true });
    const event = press(document.body, 'Enter', 'Enter', { ctrlKey: true });
    expect(event.defaultPrevented).toBe(true);
    expect(actions.showToast).toHaveBeenCalledWith(AI_EMPTY_DRAFT_MESSAGE, 'info');
  });

  it('stays out of text fields and dialogs, but not the Markdown editor', () => {
    document.body.innerHTML = `<textarea id="t"></textarea>
      <div ${MARKDOWN_EDITOR_ATTR}><div id="md" contenteditable="true" tabindex="0"></div></div>`;
    const textarea = document.getElementById('t') as HTMLTextAreaElement;
    textarea.focus();
    press(textarea, 'Enter', 'Enter', { altKey: true });
    expect(actions.parkDraft).not.toHaveBeenCalled();

    const md = document.getElementById('md') as HTMLElement;
    md.focus();
    press(md, 'Enter', 'Enter', { altKey: true });
    expect(actions.parkDraft).toHaveBeenCalledTimes(1);

    document.body.insertAdjacentHTML('beforeend', '<div role="dialog"></div>');
    press(md, 'Enter', 'Enter', { altKey: true });
    expect(actions.parkDraft).toHaveBeenCalledTimes(1);
  });

  it('stops listening once removed', () => {
    uninstall();
    press(document.body, 'F3', 'F3');
    expect(actions.toggleFullscreen).not.toHaveBeenCalled();
    uninstall = installPageShortcuts({ getContext: () => ctx, ...actions });
  });
});
