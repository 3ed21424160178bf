import { afterEach, describe, expect, it } from 'vitest';
import {
  combosConflict,
  conflict,
  DEFAULT_SHORTCUTS,
  displayCombo,
  matchShortcut,
  parseCombo,
  recordCombo,
} from './combo';
import { clearHeldKeys } from './heldKeys';

/** Dispatches real key events so the page-wide held-key set sees them. */
function down(code: string, key: string, mods: Partial<KeyboardEventInit> = {}): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true, ...mods });
  window.dispatchEvent(event);
  return event;
}
function up(code: string, key: string): void {
  window.dispatchEvent(new KeyboardEvent('keyup', { code, key, bubbles: true }));
}

afterEach(() => clearHeldKeys());

describe('matchShortcut', () => {
  it('tells the left and right Control keys apart', () => {
    down('ControlRight', 'Control', { ctrlKey: true });
    const rightEnter = down('Enter', 'Enter', { ctrlKey: true });
    expect(matchShortcut(rightEnter, DEFAULT_SHORTCUTS.sendShortcut)).toBe(true);
    expect(matchShortcut(rightEnter, DEFAULT_SHORTCUTS.aiOptimizeShortcut)).toBe(false);
    up('ControlRight', 'Control');

    down('ControlLeft', 'Control', { ctrlKey: true });
    const leftEnter = down('Enter', 'Enter', { ctrlKey: true });
    expect(matchShortcut(leftEnter, DEFAULT_SHORTCUTS.sendShortcut)).toBe(false);
    expect(matchShortcut(leftEnter, DEFAULT_SHORTCUTS.aiOptimizeShortcut)).toBe(true);
  });

  it('matches both sided combinations when both Control keys are held', () => {
    down('ControlLeft', 'Control', { ctrlKey: true });
    down('ControlRight', 'Control', { ctrlKey: true });
    const enter = down('Enter', 'Enter', { ctrlKey: true });
    expect(matchShortcut(enter, 'LeftCtrl+Enter')).toBe(true);
    expect(matchShortcut(enter, 'RightCtrl+Enter')).toBe(true);
  });

  it('treats a sideless Ctrl and Command as the same primary modifier', () => {
    down('ControlLeft', 'Control', { ctrlKey: true });
    const leftEnter = down('Enter', 'Enter', { ctrlKey: true });
    up('ControlLeft', 'Control');
    down('ControlRight', 'Control', { ctrlKey: true });
    const rightEnter = down('Enter', 'Enter', { ctrlKey: true });
    up('ControlRight', 'Control');
    down('MetaLeft', 'Meta', { metaKey: true });
    const cmdEnter = down('Enter', 'Enter', { metaKey: true });

    for (const press of [leftEnter, rightEnter, cmdEnter]) {
      expect(matchShortcut(press, 'Ctrl+Enter')).toBe(true);
      expect(matchShortcut(press, 'Meta+Enter')).toBe(true);
    }
    // Command never satisfies a combination that wants a definite side.
    expect(matchShortcut(cmdEnter, 'RightCtrl+Enter')).toBe(false);
    expect(matchShortcut(cmdEnter, 'LeftCtrl+Enter')).toBe(false);
  });

  it('forgets held keys when the window loses focus', () => {
    down('ControlRight', 'Control', { ctrlKey: true });
    window.dispatchEvent(new FocusEvent('blur'));
    const enter = down('Enter', 'Enter', { ctrlKey: true });
    expect(matchShortcut(enter, 'RightCtrl+Enter')).toBe(false);
  });

  it.each([
    // [combination, key, modifiers, expected]
    ['Alt+Enter', 'Enter', { altKey: true }, true],
    ['Alt+Enter', 'Enter', { altKey: true, shiftKey: true }, false],
    ['Alt+Return', 'Enter', { altKey: true }, true],
    ['Alt', 'Enter', { altKey: true }, true],
    ['Alt+Space', ' ', { altKey: true }, true],
    ['F3', 'F3', {}, true],
    ['f3', 'F3', {}, true],
    ['F3', 'F3', { ctrlKey: true }, false],
    ['Escape', 'Escape', {}, true],
    ['Ctrl+K', 'k', { ctrlKey: true }, true],
    ['Ctrl+K', 'k', {}, false],
    [' ctrl + + ', '+', { ctrlKey: true }, true],
  ] as const)('%s against key %j %j → %s', (combo, key, mods, expected) => {
    expect(
      matchShortcut({ key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods }, combo),
    ).toBe(expected);
  });
});

describe('parseCombo', () => {
  it('reads parts case-insensitively, drops empty parts and lets the last main key count', () => {
    expect(parseCombo(' lctrl + + shift+A+b ')).toMatchObject({ leftCtrl: true, shift: true, key: 'b' });
    expect(parseCombo('Option+Command').key).toBe('enter');
  });
});

describe('conflict', () => {
  const others = [
    { label: '发送', combo: 'Ctrl+Enter' },
    { label: '全屏', combo: 'F3' },
  ];

  it.each([
    ['RightCtrl+Enter', 'Ctrl+Enter', true],
    ['LeftCtrl+Enter', 'RightCtrl+Enter', false],
    ['LeftCtrl+Enter', 'LeftCtrl+Return', true],
    ['Meta+Enter', 'LeftCtrl+Enter', true],
    ['Enter', 'Ctrl+Enter', false],
    ['Alt+Enter', 'Enter', false],
    ['Shift+F3', 'F3', false],
    ['F3', 'f3', true],
  ])('%s vs %s → %s', (a, b, expected) => {
    expect(combosConflict(a, b)).toBe(expected);
    expect(combosConflict(b, a)).toBe(expected);
  });

  it('names the first clashing row', () => {
    expect(conflict('RightCtrl+Enter', others)).toBe('发送');
    expect(conflict('F3', others)).toBe('全屏');
    expect(conflict('Alt+Enter', others)).toBeNull();
  });
});

describe('displayCombo', () => {
  it.each([
    ['RightCtrl+Enter', '右Ctrl+Enter'],
    ['leftctrl+K', '左Ctrl+K'],
    ['Escape', 'Esc'],
    ['Shift+Escape', 'Shift+Esc'],
    ['Alt+Enter', 'Alt+Enter'],
  ])('%s → %s', (combo, shown) => {
    expect(displayCombo(combo)).toBe(shown);
  });
});

describe('recordCombo', () => {
  it('records the side of Control that alone is held', () => {
    down('ControlLeft', 'Control', { ctrlKey: true });
    expect(recordCombo(down('KeyK', 'k', { ctrlKey: true }))).toBe('LeftCtrl+K');
    expect(displayCombo('LeftCtrl+K')).toBe('左Ctrl+K');
    down('ControlRight', 'Control', { ctrlKey: true });
    expect(recordCombo(down('KeyK', 'k', { ctrlKey: true }))).toBe('Ctrl+K');
    up('ControlLeft', 'Control');
    expect(recordCombo(down('KeyK', 'k', { ctrlKey: true }))).toBe('RightCtrl+K');
  });

  it.each([
    ['Control', { ctrlKey: true }, null],
    ['Shift', { shiftKey: true }, null],
    ['CapsLock', {}, null],
    ['k', {}, null],
    ['Enter', {}, null],
    ['F5', {}, 'F5'],
    ['F12', {}, 'F12'],
    ['F13', {}, null],
    [' ', { altKey: true }, 'Alt+Space'],
    ['Enter', { metaKey: true, altKey: true, shiftKey: true }, 'Meta+Alt+Shift+Enter'],
    ['ArrowUp', { altKey: true }, 'Alt+ArrowUp'],
  ] as const)('%j with %j → %s', (key, mods, expected) => {
    const press = { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods };
    expect(recordCombo(press)).toBe(expected);
  });

  it('records Alt+Space so that the space bar with Alt triggers it afterwards', () => {
    const combo = recordCombo({ key: ' ', altKey: true, ctrlKey: false, metaKey: false, shiftKey: false });
    expect(combo).toBe('Alt+Space');
    expect(matchShortcut(down('Space', ' ', { altKey: true }), combo ?? '')).toBe(true);
  });
});
