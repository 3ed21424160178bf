import { describe, expect, it } from 'vitest';
import { applyAiSettingsPatch, normalizeBaseUrl } from './aiKey';

const deepseek = 'https://api.deepseek.com/v1';
const anthropic = { baseUrl: 'https://api.anthropic.com/v1', model: 'claude-sonnet-5' };

describe('normalizeBaseUrl', () => {
  it.each([
    ['  https://api.deepseek.com/v1/  ', deepseek],
    ['HTTPS://API.DeepSeek.com:443/v1', deepseek],
    ['https://api.deepseek.com/a/../v1//', deepseek],
    ['http://host:80', 'http://host'],
    ['http://host:8080/x y', 'http://host:8080/x%20y'],
    ['not a url/', 'not a url'],
    ['///', ''],
    ['', ''],
  ])('%j → %j', (input, output) => {
    expect(normalizeBaseUrl(input)).toBe(output);
  });
});

describe('applyAiSettingsPatch', () => {
  const current = { aiBaseUrl: deepseek };

  it('choosing another preset clears the key and the mark and binds the address', () => {
    const patch = applyAiSettingsPatch(current, {
      aiBaseUrl: anthropic.baseUrl,
      aiModel: anthropic.model,
    });
    expect(patch).toEqual({
      aiBaseUrl: 'https://api.anthropic.com/v1',
      aiModel: 'claude-sonnet-5',
      aiApiKey: '',
      aiKeyBaseUrl: 'https://api.anthropic.com/v1',
      aiKeyVerified: false,
    });
  });

  it('a base URL differing only by a trailing slash keeps the key but clears the mark', () => {
    expect(applyAiSettingsPatch(current, { aiBaseUrl: `${deepseek}/` })).toEqual({
      aiBaseUrl: `${deepseek}/`,
      aiKeyVerified: false,
    });
  });

  it.each([
    [{ aiApiKey: 'sk' }, { aiApiKey: 'sk', aiKeyBaseUrl: deepseek, aiKeyVerified: false }],
    [{ aiModel: 'deepseek-v4-flash' }, { aiModel: 'deepseek-v4-flash', aiKeyVerified: false }],
    [
      { aiModel: 'm', aiKeyVerified: true },
      { aiModel: 'm', aiKeyVerified: true },
    ],
    [
      { aiBaseUrl: 'https://x.test/v1', aiApiKey: 'new' },
      {
        aiBaseUrl: 'https://x.test/v1',
        aiApiKey: 'new',
        aiKeyBaseUrl: 'https://x.test/v1',
        aiKeyVerified: false,
      },
    ],
    [{ editorFontSize: 30 }, { editorFontSize: 30 }],
    [{ aiKeyVerified: true }, { aiKeyVerified: true }],
  ])('%j → %j', (patch, expected) => {
    const before = structuredClone(patch);
    expect(applyAiSettingsPatch(current, patch)).toEqual(expected);
    expect(patch).toEqual(before);
  });
});
