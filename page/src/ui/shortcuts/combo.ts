import { isKeyHeld } from './heldKeys';

/** Which Control key a combination asks for, as far as clashes are concerned. */
export type CtrlSide = 'left' | 'right' | 'primary' | 'none';

export interface ParsedCombo {
  /** Names Control without a side ("Ctrl"). */
  ctrl: boolean;
  leftCtrl: boolean;
  rightCtrl: boolean;
  meta: boolean;
  shift: boolean;
  alt: boolean;
  /** Lower-case main key; "return" is folded into "enter", the space bar is "space". */
  key: string;
}

/** The fields of the settings record that hold the configurable shortcuts. */
export interface ShortcutSettings {
  sendShortcut: string;
  parkShortcut: string;
  fullscreenShortcut: string;
  exitFullscreenShortcut: string;
  aiOptimizeShortcut: string;
  pickerShortcut: string;
}

export const DEFAULT_SHORTCUTS: Readonly<ShortcutSettings> = {
  sendShortcut: 'RightCtrl+Enter',
  parkShortcut: 'Alt+Enter',
  fullscreenShortcut: 'F3',
  exitFullscreenShortcut: 'Escape',
  aiOptimizeShortcut: 'LeftCtrl+Enter',
  pickerShortcut: 'Ctrl+K',
};

/** The rows in the order they are always handled, with their user-facing labels. */
export const SHORTCUT_ROWS: ReadonlyArray<{ field: keyof ShortcutSettings; label: string }> = [
  { field: 'sendShortcut', label: '发送' },
  { field: 'parkShortcut', label: '挂起' },
  { field: 'fullscreenShortcut', label: '全屏' },
  { field: 'exitFullscreenShortcut', label: '退出全屏' },
  { field: 'aiOptimizeShortcut', label: 'AI优化' },
  { field: 'pickerShortcut', label: '快速选择' },
];

function normalizeKey(key: string): string {
  const k = key.toLowerCase();
  if (k === 'return') return 'enter';
  if (k === ' ' || k === 'spacebar') return 'space';
  return k;
}

export function parseCombo(combo: string): ParsedCombo {
  const parsed: ParsedCombo = {
    ctrl: false,
    leftCtrl: false,
    rightCtrl: false,
    meta: false,
    shift: false,
    alt: false,
    key: 'enter',
  };
  let text = combo;
  let mainKey: string | null = null;
  // "+" itself as the main key ("Ctrl++", or a lone "+") would otherwise
  // vanish as an empty part and silently turn into Enter.
  const trimmed = text.trim();
  if (trimmed === '+' || /\+\s*\+$/.test(trimmed)) {
    mainKey = '+';
    text = trimmed.replace(/\+\s*$/, '');
  }
  for (const raw of text.split('+')) {
    const part = raw.trim().toLowerCase();
    if (!part) continue;
    switch (part) {
      case 'leftctrl':
      case 'lctrl':
        parsed.leftCtrl = true;
        break;
      case 'rightctrl':
      case 'rctrl':
        parsed.rightCtrl = true;
        break;
      case 'ctrl':
      case 'control':
        parsed.ctrl = true;
        break;
      case 'cmd':
      case 'meta':
      case 'command':
        parsed.meta = true;
        break;
      case 'shift':
        parsed.shift = true;
        break;
      case 'alt':
      case 'option':
        parsed.alt = true;
        break;
      default:
        if (mainKey !== '+') mainKey = part;
    }
  }
  if (mainKey) parsed.key = normalizeKey(mainKey);
  return parsed;
}

/** The subset of a key event that matching and recording look at. */
export type KeyPress = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

export function matchShortcut(event: KeyPress, combo: string): boolean {
  const c = parseCombo(combo);
  if (normalizeKey(event.key ?? '') !== c.key) return false;
  const wantsPrimary = c.ctrl || c.meta || c.leftCtrl || c.rightCtrl;
  const hasPrimary = event.ctrlKey || event.metaKey;
  if (wantsPrimary !== hasPrimary) return false;
  if (c.leftCtrl && !(event.ctrlKey && isKeyHeld('ControlLeft'))) return false;
  if (c.rightCtrl && !(event.ctrlKey && isKeyHeld('ControlRight'))) return false;
  return event.shiftKey === c.shift && event.altKey === c.alt;
}

export function comboCtrlSide(combo: string | ParsedCombo): CtrlSide {
  const c = typeof combo === 'string' ? parseCombo(combo) : combo;
  if (c.leftCtrl) return 'left';
  if (c.rightCtrl) return 'right';
  if (c.ctrl || c.meta) return 'primary';
  return 'none';
}

function sidesOverlap(a: CtrlSide, b: CtrlSide): boolean {
  if (a === 'none' || b === 'none') return a === b;
  if (a === 'primary' || b === 'primary') return true;
  return a === b;
}

export function combosConflict(a: string, b: string): boolean {
  const x = parseCombo(a);
  const y = parseCombo(b);
  return (
    x.key === y.key &&
    x.alt === y.alt &&
    x.shift === y.shift &&
    sidesOverlap(comboCtrlSide(x), comboCtrlSide(y))
  );
}

/** The label of the first entry whose combination clashes with `combo`, or null. */
export function conflict(
  combo: string,
  entries: ReadonlyArray<{ label: string; combo: string }>,
): string | null {
  for (const entry of entries) {
    if (combosConflict(combo, entry.combo)) return entry.label;
  }
  return null;
}

/** The text shown to the user for a combination, e.g. «右Ctrl+Enter», «Esc». */
export function displayCombo(combo: string): string {
  return combo
    .replace(/leftctrl/gi, '左Ctrl')
    .replace(/rightctrl/gi, '右Ctrl')
    .replace(/\bEscape\b/gi, 'Esc');
}

const LONE_MODIFIERS = new Set(['control', 'meta', 'alt', 'shift', 'capslock']);

/**
 * Turns one key press into a combination for storing, or null when the press
 * cannot stand as a shortcut (a lone modifier, or an unmodified key other than
 * F1–F12).
 */
export function recordCombo(event: KeyPress): string | null {
  const key = event.key ?? '';
  if (!key || LONE_MODIFIERS.has(key.toLowerCase())) return null;
  const modified = event.ctrlKey || event.metaKey || event.altKey || event.shiftKey;
  if (!modified && !/^F([1-9]|1[0-2])$/.test(key)) return null;
  const parts: string[] = [];
  if (event.ctrlKey) {
    const left = isKeyHeld('ControlLeft');
    const right = isKeyHeld('ControlRight');
    parts.push(left && !right ? 'LeftCtrl' : right && !left ? 'RightCtrl' : 'Ctrl');
  }
  if (event.metaKey) parts.push('Meta');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  if (key === ' ' || key === 'Spacebar') parts.push('Space');
  else if ([...key].length === 1) parts.push(key.toUpperCase());
  else parts.push(key);
  return parts.join('+');
}
