import { describe, expect, it } from 'vitest';
import { aiPolishAvailability } from '../../app';
import { aiButtonTooltip } from './aiAvailability';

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
