import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setClock } from './clock';
import type { KestoDatabase } from './database';
import {
  blankDraft,
  CONVERSATION_COLORS,
  conversationColorValue,
  DEFAULT_SETTINGS,
  LAYOUT_DEFAULTS,
  starterDraft,
} from './settings';
import { settingsRepo } from './settingsRepo';
import { freshCurrentDatabase } from './testing';

let db: KestoDatabase;

beforeEach(async () => {
  db = await freshCurrentDatabase();
  setClock(() => 42);
});

afterEach(() => setClock());

describe('settingsRepo', () => {
  it('writes exactly the defaults on the first read of a fresh database', async () => {
    const got = await settingsRepo.get();
    expect(got).toEqual(DEFAULT_SETTINGS);
    const stored = await db.settings.get('app');
    expect(stored).toEqual(DEFAULT_SETTINGS);
    expect(stored).not.toHaveProperty('updatedAt');
    expect(stored?.aiBaseUrl).toBe('https://api.deepseek.com/v1');
    expect(stored?.lastUsedFixedVersionId).toBe('builtin-fixed-save-token');
  });

  it('fills missing fields from the defaults without writing them back', async () => {
    const { showActionRow: _, ...partial } = { ...DEFAULT_SETTINGS, editorFontSize: 40 };
    await db.settings.put(partial as never);
    const got = await settingsRepo.get();
    expect(got.showActionRow).toBe(true);
    expect(got.editorFontSize).toBe(40);
    expect(await db.settings.get('app')).not.toHaveProperty('showActionRow');
  });

  it('binds a stored key without an address to the normalised base URL once, writing only that field', async () => {
    await db.settings.put({
      ...DEFAULT_SETTINGS,
      aiBaseUrl: 'HTTPS://Example.com:443/v1/',
      aiApiKey: 'sk-1',
      updatedAt: 7,
    });
    await settingsRepo.prepare();
    expect((await settingsRepo.get()).aiKeyBaseUrl).toBe('https://example.com/v1');
    expect(await db.settings.get('app')).toMatchObject({
      aiKeyBaseUrl: 'https://example.com/v1',
      aiBaseUrl: 'HTTPS://Example.com:443/v1/',
      updatedAt: 7,
    });
    // A key bound since then keeps its address when the step runs again.
    await db.settings.update('app', { aiBaseUrl: 'https://other.test/v1' });
    await settingsRepo.prepare();
    expect((await db.settings.get('app'))?.aiKeyBaseUrl).toBe('https://example.com/v1');
  });

  it('the start-up step gives a fresh database exactly the defaults', async () => {
    await settingsRepo.prepare();
    expect(await db.settings.get('app')).toEqual(DEFAULT_SETTINGS);
  });

  it('leaves a keyless record alone', async () => {
    await db.settings.put({ ...DEFAULT_SETTINGS });
    await settingsRepo.prepare();
    await settingsRepo.get();
    expect(await db.settings.get('app')).not.toHaveProperty('aiKeyBaseUrl');
  });

  it('update merges and stamps, and does nothing without a record', async () => {
    await settingsRepo.update({ editorFontSize: 30 });
    expect(await db.settings.count()).toBe(0);
    await settingsRepo.get();
    await settingsRepo.update({ editorFontSize: 30, panelWidths: { left: 10, right: 30 } });
    expect(await db.settings.get('app')).toMatchObject({
      editorFontSize: 30,
      panelWidths: { left: 10, right: 30 },
      sendShortcut: 'RightCtrl+Enter',
      updatedAt: 42,
    });
  });

  it('returned settings never share objects with the frozen defaults', async () => {
    const got = await settingsRepo.get();
    got.panelWidths.left = 99;
    expect(DEFAULT_SETTINGS.panelWidths.left).toBe(20);
    expect(Object.isFrozen(DEFAULT_SETTINGS.panelWidths)).toBe(true);
  });
});

describe('defaults, colours and drafts', () => {
  it('layout defaults are the layout subset of the defaults', () => {
    expect(Object.keys(LAYOUT_DEFAULTS).sort()).toEqual(
      [
        'leftHidden',
        'rightHidden',
        'topHidden',
        'panelWidths',
        'inputHeight',
        'editorFontSize',
        'editorTextColor',
        'markdownAccentColor',
        'sendShortcut',
        'parkShortcut',
        'fullscreenShortcut',
        'exitFullscreenShortcut',
        'aiOptimizeShortcut',
        'pickerShortcut',
      ].sort(),
    );
    for (const [key, value] of Object.entries(LAYOUT_DEFAULTS)) {
      expect(value).toEqual(DEFAULT_SETTINGS[key as keyof typeof DEFAULT_SETTINGS]);
    }
  });

  it.each([
    ['', 'transparent'],
    ['red', '#e5484d'],
    ['purple', '#8b5cf6'],
    ['teal', 'transparent'],
    [undefined, 'transparent'],
  ])('conversationColorValue(%j) = %s', (key, colour) => {
    expect(conversationColorValue(key)).toBe(colour);
  });

  it('offers the colours in picker order', () => {
    expect(CONVERSATION_COLORS.map((c) => c.label).join('')).toBe('无灰红橙黄绿蓝紫');
  });

  it.each([
    [true, true, '1. \n\n\n\n\n\n\n\n'],
    [true, false, '1. '],
    [false, true, '\n\n\n\n\n\n\n\n'],
    [false, false, ''],
  ])('starterDraft(%s, %s)', (ordered, pad, expected) => {
    expect(starterDraft(ordered, pad)).toBe(expected);
  });

  it('blankDraft never starts a list', () => {
    expect(blankDraft(true)).toBe('\n'.repeat(8));
    expect(blankDraft(false)).toBe('');
  });
});
