import { describe, expect, it } from 'vitest';
import { applyAiSettingsPatch } from '../store';
import type { SettingsPatch } from '../store/records';
import { type AiSectionDeps, createAiSection, SAVED_KEY_MASK, type SavedAiSettings } from './aiSection';
import type { AiConnection } from './chatClient';
import { AiOriginNotAdmittedError } from './requestErrors';

const DEEPSEEK = 'https://api.deepseek.com/v1';

/**
 * A stand-in for the workbench: settings patches pass the AI rules and land after a tick, a
 * test waits until the test settles it, toasts and verifications are recorded.
 */
function harness(initial: Partial<SavedAiSettings & { aiKeyBaseUrl: string; aiKeyVerified: boolean }> = {}) {
  const saved = {
    aiBaseUrl: DEEPSEEK,
    aiModel: 'deepseek-v4-flash',
    aiApiKey: '',
    epoch: 1,
    ...initial,
  } as SavedAiSettings & { aiKeyVerified?: boolean; aiKeyBaseUrl?: string };
  const toasts: [string, string][] = [];
  const tests: { connection: AiConnection; signal: AbortSignal; settle: (error?: Error) => void }[] = [];
  const verified: [AiConnection, boolean][] = [];
  const failNext = { save: false };
  const updates: SettingsPatch[] = [];
  const deps: AiSectionDeps = {
    // Like the workbench state: a new object after every change.
    saved: () => ({ ...saved }),
    async updateSettings(patch: SettingsPatch) {
      updates.push(patch);
      await new Promise((r) => setTimeout(r, 1));
      if (failNext.save) {
        failNext.save = false;
        throw new Error('disk full');
      }
      Object.assign(saved, applyAiSettingsPatch(saved, patch));
      section.sync();
    },
    showToast: (message, type) => toasts.push([message, type]),
    testConnection: (connection, signal) =>
      new Promise<void>((resolve, reject) =>
        tests.push({ connection, signal, settle: (error) => (error ? reject(error) : resolve()) }),
      ),
    async setConnectionVerified(connection, value) {
      verified.push([connection, value]);
      saved.aiKeyVerified = value;
      return true;
    },
  };
  const section = createAiSection(deps);
  const state = () => section.store.getState();
  const settle = () => new Promise((r) => setTimeout(r, 5));
  return { section, saved, updates, toasts, tests, verified, failNext, state, settle };
}

describe('AI service section', () => {
  it('a key typed and tested without leaving the field is saved first and then tested', async () => {
    const h = harness();
    h.section.editKey('  sk-typed  ');
    void h.section.leaveKey(); // the field loses focus as the button is pressed
    const testing = h.section.test();
    expect(h.state().testing).toBe(true);
    await h.settle();
    expect(h.tests.map((t) => t.connection)).toEqual([
      { baseUrl: DEEPSEEK, model: 'deepseek-v4-flash', apiKey: 'sk-typed' },
    ]);
    h.tests[0].settle();
    await testing;
    expect(h.verified).toEqual([
      [{ baseUrl: DEEPSEEK, model: 'deepseek-v4-flash', apiKey: 'sk-typed' }, true],
    ]);
    expect(h.toasts).toEqual([['连接测试成功，Key 已验证', 'success']]);
    expect(h.state()).toMatchObject({ testing: false, keyInput: SAVED_KEY_MASK });
  });

  it('a failed test marks the key unverified and shows the error; a test outrun by a change shows nothing', async () => {
    const h = harness({ aiApiKey: 'sk-1' });
    const first = h.section.test();
    await h.settle();
    h.tests[0].settle(new Error('请求失败（HTTP 401）：API Key 无效或已过期'));
    await first;
    expect(h.verified.map(([, v]) => v)).toEqual([false]);
    expect(h.toasts).toEqual([['请求失败（HTTP 401）：API Key 无效或已过期', 'error']]);

    const second = h.section.test();
    await h.settle();
    await h.section.chooseModel('deepseek-chat');
    expect(h.tests[1].signal.aborted).toBe(true);
    h.tests[1].settle();
    await second;
    expect(h.verified).toHaveLength(1);
    expect(h.toasts).toHaveLength(1);
    expect(h.saved.aiKeyVerified).toBe(false);
  });

  it('a test refused by the page policy names its origin until a test passes or the address changes', async () => {
    const h = harness({ aiBaseUrl: 'http://127.0.0.1:11434/v1', aiApiKey: 'sk-1' });
    const refused = h.section.test();
    await h.settle();
    h.tests[0].settle(new AiOriginNotAdmittedError('http://127.0.0.1:11434'));
    await refused;
    expect(h.state().refusedOrigin).toBe('http://127.0.0.1:11434');
    expect(h.toasts).toEqual([['桌面版尚未允许连接该地址', 'error']]);

    const passing = h.section.test();
    await h.settle();
    h.tests[1].settle();
    await passing;
    expect(h.state().refusedOrigin).toBeNull();

    const again = h.section.test();
    await h.settle();
    h.tests[2].settle(new AiOriginNotAdmittedError('http://127.0.0.1:11434'));
    await again;
    h.section.editBaseUrl('http://127.0.0.1:8080/v1');
    await h.section.leaveBaseUrl();
    expect(h.state().refusedOrigin).toBeNull();
  });

  it('a failed save is reported and the queue goes on; the inputs keep their text', async () => {
    const h = harness({ aiApiKey: 'sk-1' });
    h.failNext.save = true;
    h.section.editKey('sk-2');
    const failed = h.section.leaveKey();
    const next = h.section.chooseModel('deepseek-chat');
    expect(h.state().saving).toBe(true);
    await Promise.all([failed, next]);
    expect(h.toasts).toEqual([['AI 配置保存失败，请重试', 'error']]);
    expect(h.state()).toMatchObject({ keyInput: 'sk-2', saving: false });
    expect(h.saved).toMatchObject({ aiApiKey: 'sk-1', aiModel: 'deepseek-chat' });
  });

  it('typing another address empties the key field at once; a trailing "/" does not, and keeps the key', async () => {
    const h = harness({ aiApiKey: 'sk-1', aiKeyVerified: true });
    h.section.editBaseUrl(`${DEEPSEEK}/`);
    expect(h.state().keyInput).toBe(SAVED_KEY_MASK);
    await h.section.leaveBaseUrl();
    expect(h.saved).toMatchObject({ aiBaseUrl: DEEPSEEK, aiApiKey: 'sk-1', aiKeyVerified: false });

    h.section.editBaseUrl('https://other.example/v1');
    expect(h.state().keyInput).toBe('');
    expect(h.section.editing()).toBe(true);
    await h.section.leaveBaseUrl();
    expect(h.saved).toMatchObject({ aiBaseUrl: 'https://other.example/v1', aiApiKey: '' });
    expect(h.section.providerValue()).toBe('custom');
    expect(h.section.editing()).toBe(false);
  });

  it('a key typed while the new address is still being saved is kept, and so is one typed during its own save', async () => {
    const h = harness({ aiApiKey: 'sk-old', aiKeyVerified: true });
    h.section.editBaseUrl('https://other.example/v1');
    const leaving = h.section.leaveBaseUrl();
    h.section.editKey('sk-new');
    await leaving;
    expect(h.saved).toMatchObject({ aiBaseUrl: 'https://other.example/v1', aiApiKey: '' });
    expect(h.state().keyInput).toBe('sk-new');
    expect(h.section.typedKey()).toBe('sk-new');

    const saving = h.section.leaveKey();
    h.section.editKey('sk-newer');
    await saving;
    expect(h.saved.aiApiKey).toBe('sk-new');
    expect(h.state().keyInput).toBe('sk-newer');
    await h.section.leaveKey();
    expect(h.saved.aiApiKey).toBe('sk-newer');
    expect(h.state().keyInput).toBe(SAVED_KEY_MASK);
  });

  it('the provider select: "自定义" stores nothing, a preset stores its address and first model, the same preset nothing', async () => {
    const h = harness({ aiApiKey: 'sk-deepseek' });
    await h.section.chooseProvider('custom');
    expect(h.section.providerValue()).toBe('custom');
    await h.section.chooseProvider('deepseek');
    expect(h.section.providerValue()).toBe('deepseek');
    expect(h.updates).toEqual([]);

    await h.section.chooseProvider('anthropic');
    expect(h.saved).toMatchObject({
      aiBaseUrl: 'https://api.anthropic.com/v1',
      aiModel: 'claude-sonnet-5',
      aiApiKey: '',
      aiKeyVerified: false,
      aiKeyBaseUrl: 'https://api.anthropic.com/v1',
    });
    expect(h.state().keyInput).toBe('');
  });

  it('the saved key is never put back into the field; leaving the mask changes nothing, emptying it clears the key', async () => {
    const h = harness({ aiApiKey: 'sk-secret' });
    expect(h.state().keyInput).toBe(SAVED_KEY_MASK);
    expect(h.section.typedKey()).toBe('sk-secret');
    await h.section.leaveKey();
    expect(h.updates).toEqual([]);
    h.section.editKey('');
    await h.section.leaveKey();
    expect(h.saved.aiApiKey).toBe('');
  });

  it('after a database switch the section saves and tests nothing more', async () => {
    const h = harness({ aiApiKey: 'sk-1' });
    h.saved.epoch = 2;
    h.section.sync();
    h.section.editKey('sk-2');
    expect(await h.section.leaveKey().then(() => h.saved.aiApiKey)).toBe('sk-1');
    await h.section.test();
    expect(h.tests).toEqual([]);
  });
});
