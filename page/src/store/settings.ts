import type { Settings } from './records';

/** The AI service a fresh database points at: the first built-in provider and its first model. */
export const DEFAULT_AI_BASE_URL = 'https://api.deepseek.com/v1';
export const DEFAULT_AI_MODEL = 'deepseek-v4-flash';

export const SETTINGS_ID = 'app';

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object') {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

/** The settings record a fresh database gets; frozen, so copy before changing. */
export const DEFAULT_SETTINGS: Settings = deepFreeze({
  id: 'app',
  lastUsedFixedVersionId: 'builtin-fixed-save-token',
  sendShortcut: 'RightCtrl+Enter',
  parkShortcut: 'Alt+Enter',
  fullscreenShortcut: 'F3',
  exitFullscreenShortcut: 'Escape',
  aiOptimizeShortcut: 'LeftCtrl+Enter',
  pickerShortcut: 'Ctrl+K',
  panelWidths: { left: 20, right: 24 },
  leftHidden: false,
  rightHidden: false,
  topHidden: false,
  inputHeight: 200,
  editorTextColor: '#4a5568',
  editorFontSize: 25,
  markdownAccentColor: '#2f6f4f',
  startWithOrderedList: true,
  enterBehavior: 'divider',
  bottomPadNewlines: true,
  showFixedPool: true,
  showButtonLabels: true,
  showActionRow: true,
  seededBuiltins: false,
  seededFavorites: false,
  cloudSyncEnabled: false,
  showAccount: true,
  aiBaseUrl: DEFAULT_AI_BASE_URL,
  aiModel: DEFAULT_AI_MODEL,
  aiApiKey: '',
  aiKeyVerified: false,
});

/** A fresh, mutable copy of the defaults. */
export function defaultSettings(): Settings {
  return { ...DEFAULT_SETTINGS, panelWidths: { ...DEFAULT_SETTINGS.panelWidths } };
}

export type LayoutSettings = Pick<
  Settings,
  | 'leftHidden'
  | 'rightHidden'
  | 'topHidden'
  | 'panelWidths'
  | 'inputHeight'
  | 'editorFontSize'
  | 'editorTextColor'
  | 'markdownAccentColor'
  | 'sendShortcut'
  | 'parkShortcut'
  | 'fullscreenShortcut'
  | 'exitFullscreenShortcut'
  | 'aiOptimizeShortcut'
  | 'pickerShortcut'
>;

/** What the layout section's "恢复默认" writes back in one patch. */
export const LAYOUT_DEFAULTS: LayoutSettings = deepFreeze({
  leftHidden: DEFAULT_SETTINGS.leftHidden,
  rightHidden: DEFAULT_SETTINGS.rightHidden,
  topHidden: DEFAULT_SETTINGS.topHidden,
  panelWidths: { ...DEFAULT_SETTINGS.panelWidths },
  inputHeight: DEFAULT_SETTINGS.inputHeight,
  editorFontSize: DEFAULT_SETTINGS.editorFontSize,
  editorTextColor: DEFAULT_SETTINGS.editorTextColor,
  markdownAccentColor: DEFAULT_SETTINGS.markdownAccentColor,
  sendShortcut: DEFAULT_SETTINGS.sendShortcut,
  parkShortcut: DEFAULT_SETTINGS.parkShortcut,
  fullscreenShortcut: DEFAULT_SETTINGS.fullscreenShortcut,
  exitFullscreenShortcut: DEFAULT_SETTINGS.exitFullscreenShortcut,
  aiOptimizeShortcut: DEFAULT_SETTINGS.aiOptimizeShortcut,
  pickerShortcut: DEFAULT_SETTINGS.pickerShortcut,
});

export const EDITOR_TEXT_COLOR_PRESETS: readonly string[] = [
  '#5f6b63',
  '#4a5568',
  '#6b5d4f',
  '#5d5566',
  '#44474a',
  '#4f6367',
];

export const MARKDOWN_COLOR_PRESETS: readonly string[] = [
  '#1f2023',
  '#3b3b3b',
  '#5b6b7b',
  '#2f6f4f',
  '#8a5a2b',
  '#7a3b8f',
];

export interface ConversationColor {
  key: string;
  label: string;
  color: string;
}

/** Conversation colours in the order the picker shows them; the empty key is no colour. */
export const CONVERSATION_COLORS: readonly ConversationColor[] = [
  { key: '', label: '无', color: 'transparent' },
  { key: 'gray', label: '灰', color: '#9aa0a6' },
  { key: 'red', label: '红', color: '#e5484d' },
  { key: 'orange', label: '橙', color: '#f2820d' },
  { key: 'yellow', label: '黄', color: '#f5c518' },
  { key: 'green', label: '绿', color: '#30a46c' },
  { key: 'blue', label: '蓝', color: '#3b82f6' },
  { key: 'purple', label: '紫', color: '#8b5cf6' },
];

/** The colour of a conversation colour key; transparent for unknown keys. */
export function conversationColorValue(key: string | null | undefined): string {
  return CONVERSATION_COLORS.find((c) => c.key === key)?.color ?? 'transparent';
}

const PAD = '\n'.repeat(8);

/** Draft of a new conversation. */
export function starterDraft(startWithOrderedList: boolean, bottomPadNewlines: boolean): string {
  return (startWithOrderedList ? '1. ' : '') + (bottomPadNewlines ? PAD : '');
}

/** What a draft becomes after it was sent or parked; never starts with "1. ". */
export function blankDraft(bottomPadNewlines: boolean): string {
  return bottomPadNewlines ? PAD : '';
}
