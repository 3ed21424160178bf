import { describe, expect, it } from 'vitest';
import { normalizeBaseUrl } from '../store';
import { AI_PROVIDER_PRESETS } from './aiPresets';
import { findAiPreset, isAiKeyUsable } from './aiSettings';

const deepseek = 'https://api.deepseek.com/v1';

describe('isAiKeyUsable', () => {
  it.each([
    [{ aiBaseUrl: deepseek, aiApiKey: 'sk' }, true],
    [{ aiBaseUrl: deepseek, aiApiKey: '  ' }, false],
    [{ aiBaseUrl: deepseek, aiApiKey: 'sk', aiKeyBaseUrl: `${deepseek}/` }, true],
    [{ aiBaseUrl: deepseek, aiApiKey: 'sk', aiKeyBaseUrl: 'https://api.openai.com/v1' }, false],
  ])('%j → %s', (settings, usable) => {
    expect(isAiKeyUsable(settings)).toBe(usable);
  });
});

describe('presets', () => {
  it('are twelve HTTPS base URLs without a trailing slash, deepseek first', () => {
    expect(AI_PROVIDER_PRESETS).toHaveLength(12);
    expect(AI_PROVIDER_PRESETS[0]).toMatchObject({ key: 'deepseek', baseUrl: deepseek });
    for (const preset of AI_PROVIDER_PRESETS) {
      expect(preset.baseUrl).toMatch(/^https:\/\/[^/]+\/.*[^/]$/);
      expect(normalizeBaseUrl(preset.baseUrl)).toBe(preset.baseUrl);
      expect(preset.models.length).toBeGreaterThan(0);
    }
  });

  it('are found by normalised base URL', () => {
    expect(findAiPreset('HTTPS://api.moonshot.cn/v1/')?.key).toBe('kimi');
    expect(findAiPreset('https://example.com/v1')).toBeUndefined();
  });
});
