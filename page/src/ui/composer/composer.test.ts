import { describe, expect, it } from 'vitest';
import { aiPolishAvailability } from '../../app';
import { aiButtonTooltip } from './aiAvailability';
import { draggedHeight, editorBoxHeight, maxComposerHeight } from './composerHeight';

describe('composer height', () => {
  it.each([
    [200, 500, 450, 800, 250], // dragging up by 50 px grows the box
    [200, 500, 600, 800, 120], // never below 120
    [200, 500, 0, 600, 504], // never above the pane less 96
    [200, 500, 0, 150, 120], // a tiny pane still allows the minimum
  ])('start %d at y %d, pointer at %d, pane %d → %d', (start, startY, y, pane, expected) => {
    expect(draggedHeight(start, startY, y, pane)).toBe(expected);
  });

  it('the editor box takes the hidden action row’s 44 px', () => {
    expect(editorBoxHeight(200, false)).toBe(244);
    expect(editorBoxHeight(200, true)).toBe(200);
    expect(maxComposerHeight(100)).toBe(120);
  });
});

describe('AI polish availability', () => {
  it.each([
    [
      false,
      'text',
      false,
      '请先在设置中配置并测试 API Key',
      'AI优化（左Ctrl+Enter）：请先在设置中配置并测试 API Key',
    ],
    [true, '  \n', false, '输入内容为空', 'AI优化（左Ctrl+Enter）：输入内容为空'],
    [true, 'text', false, null, 'AI优化（左Ctrl+Enter）'],
    [true, 'text', true, null, 'AI优化：正在润色'],
  ])('verified=%s draft=%j polishing=%s', (verified, draft, polishing, message, tooltip) => {
    const availability = aiPolishAvailability(verified, draft);
    expect(availability).toBe(message);
    expect(aiButtonTooltip('左Ctrl+Enter', availability, polishing)).toBe(tooltip);
  });
});
