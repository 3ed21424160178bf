import { createStore, type StoreApi } from 'zustand/vanilla';
import { normalizeBaseUrl } from '../store';
import type { SettingsPatch } from '../store/records';
import { AI_PROVIDER_PRESETS } from './aiPresets';
import { findAiPreset } from './aiSettings';
import type { AiConnection } from './chatClient';
import { AiOriginNotAdmittedError } from './requestErrors';

/**
 * Stands in the key field for a saved key: the field is a password input, but even so the key
 * itself is never put back into the page's DOM. Typing replaces it; emptying it clears the key.
 */
export const SAVED_KEY_MASK = '\u2022'.repeat(12);
export const CUSTOM_PROVIDER = 'custom';
export const CUSTOM_MODEL = '__custom__';

export const AI_SAVE_FAILED = 'AI 配置保存失败，请重试';
export const AI_TEST_SUCCEEDED = '连接测试成功，Key 已验证';
const AI_TEST_FAILED = '连接测试失败';

/** The saved values the section follows, with the database epoch they belong to. */
export interface SavedAiSettings {
  aiBaseUrl: string;
  aiModel: string;
  aiApiKey: string;
  epoch: number;
}

export interface AiSectionDeps {
  saved(): SavedAiSettings;
  updateSettings(patch: SettingsPatch): Promise<void>;
  showToast(message: string, type: 'success' | 'error'): void;
  testConnection(connection: AiConnection, signal: AbortSignal): Promise<void>;
  setConnectionVerified(connection: AiConnection, verified: boolean, epoch: number): Promise<boolean>;
}

export interface AiSectionState {
  baseUrlInput: string;
  /** The key field's text: what the user typed, or the mask for the saved key. */
  keyInput: string;
  saving: boolean;
  testing: boolean;
  customProvider: boolean;
  customModel: boolean;
  /** The origin the last test found refused by the desktop page's policy, until the address changes. */
  refusedOrigin: string | null;
}

export interface AiSection {
  readonly store: StoreApi<AiSectionState>;
  /** Call whenever the saved settings or the epoch may have changed. */
  sync(): void;
  editBaseUrl(text: string): void;
  leaveBaseUrl(): Promise<void>;
  editKey(text: string): void;
  leaveKey(): Promise<void>;
  chooseProvider(value: string): Promise<void>;
  chooseModel(value: string): Promise<void>;
  editCustomModel(text: string): void;
  test(): Promise<void>;
  /** The value the provider select shows. */
  providerValue(): string;
  /** The typed key, with the mask read as the saved key. */
  typedKey(): string;
  /** An address or key input differs from its saved value, or such a save is under way. */
  editing(): boolean;
  close(): void;
}

function maskFor(savedKey: string): string {
  return savedKey === '' ? '' : SAVED_KEY_MASK;
}

/**
 * The AI service section's behaviour without its look: inputs that follow the saved values, a
 * queue that runs saves one after another, and a connection test whose result only counts while
 * the tested combination is still the saved one.
 */
export function createAiSection(deps: AiSectionDeps): AiSection {
  const first = deps.saved();
  const startEpoch = first.epoch;
  let followed = first;
  let closed = false;
  let queueTail: Promise<unknown> = Promise.resolve();
  let testRunning = false;
  let testController: AbortController | null = null;
  // Key edits by the user, and their count when the section last put a value into the key field:
  // a save that finishes after the user typed a new key must not overwrite what was typed.
  let keyEdits = 0;
  let keyEditsAtLastReset = 0;
  const keyTypedSince = () => keyEdits !== keyEditsAtLastReset;
  const resetKey = (value: string) => {
    const patch: Partial<AiSectionState> = {};
    resetKeyField(patch, value);
    return patch;
  };
  const resetKeyField = (patch: Partial<AiSectionState>, value: string) => {
    patch.keyInput = value;
    keyEditsAtLastReset = keyEdits;
  };

  const store = createStore<AiSectionState>(() => ({
    baseUrlInput: first.aiBaseUrl,
    keyInput: maskFor(first.aiApiKey),
    saving: false,
    testing: false,
    customProvider: false,
    customModel: false,
    refusedOrigin: null,
  }));

  const live = () => !closed && deps.saved().epoch === startEpoch;

  function cancelTest() {
    testController?.abort();
  }

  function typedKey(): string {
    const input = store.getState().keyInput;
    return input === SAVED_KEY_MASK ? deps.saved().aiApiKey : input;
  }

  function sync() {
    const now = deps.saved();
    const prev = followed;
    followed = now;
    const epochChanged = now.epoch !== prev.epoch;
    const patch: Partial<AiSectionState> = {};
    if (epochChanged || now.aiBaseUrl !== prev.aiBaseUrl) {
      patch.baseUrlInput = now.aiBaseUrl;
      patch.customProvider = false;
      patch.refusedOrigin = null;
    }
    if (epochChanged || (now.aiApiKey !== prev.aiApiKey && !keyTypedSince())) {
      resetKeyField(patch, maskFor(now.aiApiKey));
    }
    if (epochChanged) {
      patch.customModel = false;
      patch.saving = false;
      patch.testing = false;
    }
    if (
      epochChanged ||
      now.aiBaseUrl !== prev.aiBaseUrl ||
      now.aiApiKey !== prev.aiApiKey ||
      now.aiModel !== prev.aiModel
    ) {
      cancelTest();
    }
    if (Object.keys(patch).length > 0) store.setState(patch);
  }

  /** Runs a save after every earlier one; true when the section is still live afterwards. */
  function save(patch: SettingsPatch): Promise<boolean> {
    if (!live()) return Promise.resolve(false);
    const marksSaving = 'aiBaseUrl' in patch || 'aiApiKey' in patch;
    if (marksSaving) store.setState({ saving: true });
    const run = async () => {
      try {
        if (!live()) return false;
        await deps.updateSettings(patch);
        return live();
      } catch {
        if (live()) deps.showToast(AI_SAVE_FAILED, 'error');
        return false;
      } finally {
        if (marksSaving && live()) store.setState({ saving: false });
      }
    };
    const result = queueTail.then(run, run);
    queueTail = result.catch(() => false);
    return result;
  }

  async function test() {
    if (testRunning) return;
    testRunning = true;
    store.setState({ testing: true });
    let controller: AbortController | null = null;
    try {
      await queueTail;
      if (!live()) return;
      cancelTest();
      controller = new AbortController();
      testController = controller;
      const saved = deps.saved();
      if (saved.aiApiKey.trim() === '') {
        store.setState({ testing: false });
        return;
      }
      const connection: AiConnection = {
        baseUrl: saved.aiBaseUrl,
        model: saved.aiModel,
        apiKey: saved.aiApiKey,
      };
      const signal = controller.signal;
      const current = () => {
        const s = deps.saved();
        return (
          live() &&
          !signal.aborted &&
          s.aiBaseUrl === connection.baseUrl &&
          s.aiModel === connection.model &&
          s.aiApiKey === connection.apiKey
        );
      };
      try {
        await deps.testConnection(connection, signal);
        if (!current()) return;
        store.setState({ refusedOrigin: null });
        if ((await deps.setConnectionVerified(connection, true, saved.epoch)) && current()) {
          deps.showToast(AI_TEST_SUCCEEDED, 'success');
        }
      } catch (error) {
        if (!current()) return;
        store.setState({ refusedOrigin: error instanceof AiOriginNotAdmittedError ? error.origin : null });
        if ((await deps.setConnectionVerified(connection, false, saved.epoch)) && current()) {
          deps.showToast((error as Error)?.message || AI_TEST_FAILED, 'error');
        }
      }
    } finally {
      testRunning = false;
      if (live() && testController === controller) store.setState({ testing: false });
    }
  }

  return {
    store,
    sync,
    editBaseUrl(text) {
      const patch: Partial<AiSectionState> = { baseUrlInput: text };
      if (normalizeBaseUrl(text) !== normalizeBaseUrl(deps.saved().aiBaseUrl)) resetKeyField(patch, '');
      store.setState(patch);
    },
    async leaveBaseUrl() {
      const input = store.getState().baseUrlInput;
      if (input === deps.saved().aiBaseUrl) return;
      if ((await save({ aiBaseUrl: normalizeBaseUrl(input) })) && !keyTypedSince()) {
        store.setState(resetKey(maskFor(deps.saved().aiApiKey)));
      }
    },
    editKey(text) {
      keyEdits += 1;
      store.setState({ keyInput: text });
    },
    async leaveKey() {
      const typed = typedKey();
      if (typed === deps.saved().aiApiKey) return;
      const editsAtLeave = keyEdits;
      if ((await save({ aiApiKey: typed.trim() })) && keyEdits === editsAtLeave)
        store.setState(resetKey(maskFor(deps.saved().aiApiKey)));
    },
    async chooseProvider(value) {
      store.setState({ customModel: false });
      if (value === CUSTOM_PROVIDER) {
        store.setState({ customProvider: true });
        return;
      }
      const preset = AI_PROVIDER_PRESETS.find((p) => p.key === value);
      if (!preset) return;
      store.setState({ customProvider: false });
      if (normalizeBaseUrl(preset.baseUrl) === normalizeBaseUrl(deps.saved().aiBaseUrl)) return;
      await save({ aiBaseUrl: preset.baseUrl, aiModel: preset.models[0].id });
    },
    async chooseModel(value) {
      if (value === CUSTOM_MODEL) {
        store.setState({ customModel: true });
        return;
      }
      store.setState({ customModel: false });
      await save({ aiModel: value });
    },
    editCustomModel(text) {
      if (!live()) return;
      // Like every other settings control: a failed write shows nothing, the field shows the stored value.
      deps.updateSettings({ aiModel: text }).catch(() => {});
    },
    test,
    providerValue() {
      if (store.getState().customProvider) return CUSTOM_PROVIDER;
      return findAiPreset(deps.saved().aiBaseUrl)?.key ?? CUSTOM_PROVIDER;
    },
    typedKey,
    editing() {
      const state = store.getState();
      const saved = deps.saved();
      return state.saving || state.baseUrlInput !== saved.aiBaseUrl || typedKey() !== saved.aiApiKey;
    },
    close() {
      closed = true;
      cancelTest();
    },
  };
}
