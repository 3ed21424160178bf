import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  ACCOUNT_TOKEN_KEY,
  getAccountToken,
  loadAccountToken,
  persistAccountToken,
  resetAccountTokenStoreForTests,
} from './tokenStore';

/** A vault like the host's: one entry, and a switch to make writes fail. */
function installVault(initial: string | null, { failWrites = false } = {}) {
  const vault = { value: initial, calls: [] as string[] };
  window.kestoHost = {
    async invoke(command, args) {
      vault.calls.push(command);
      await new Promise((resolve) => setTimeout(resolve, 1));
      if (command === 'account_token_read') return vault.value;
      if (command === 'account_token_write') {
        if (failWrites) throw 'write: vault locked';
        vault.value = (args as { token: string }).token;
        return null;
      }
      if (command === 'account_token_delete') {
        vault.value = null;
        return null;
      }
      throw `unknown command ${command}`;
    },
  };
  return vault;
}

beforeEach(() => {
  localStorage.clear();
  resetAccountTokenStoreForTests();
});

afterEach(() => {
  delete window.kestoHost;
});

describe('the desktop token store', () => {
  it.each([
    ['only localStorage', null, 'legacy', 'legacy', 'legacy'],
    ['both (the vault wins)', 'vaulted', 'legacy', 'vaulted', 'vaulted'],
    ['only the vault', 'vaulted', null, 'vaulted', 'vaulted'],
    ['neither', null, null, null, null],
  ])('moves the token out of localStorage: %s', async (_name, vaulted, legacy, memory, inVault) => {
    const vault = installVault(vaulted);
    if (legacy) localStorage.setItem(ACCOUNT_TOKEN_KEY, legacy);
    await loadAccountToken();
    expect(getAccountToken()).toBe(memory);
    expect(vault.value).toBe(inVault);
    expect(localStorage.getItem(ACCOUNT_TOKEN_KEY)).toBeNull();
  });

  it('keeps the legacy token when the vault refuses it, and fails the load', async () => {
    installVault(null, { failWrites: true });
    localStorage.setItem(ACCOUNT_TOKEN_KEY, 'legacy');
    await expect(loadAccountToken()).rejects.toThrow('write: vault locked');
    expect(localStorage.getItem(ACCOUNT_TOKEN_KEY)).toBe('legacy');
    expect(getAccountToken()).toBeNull();
  });

  it('runs vault calls one after another and skips a write whose operation was superseded', async () => {
    const vault = installVault(null);
    let current = true;
    const first = persistAccountToken('one', () => true);
    const skipped = persistAccountToken('two', () => current);
    current = false;
    const removed = persistAccountToken(null, () => true);
    await first;
    await expect(skipped).rejects.toThrow('账号操作已被更新请求取代');
    await removed;
    expect(vault.calls).toEqual(['account_token_write', 'account_token_delete']);
    expect(vault.value).toBeNull();
    expect(getAccountToken()).toBeNull();
    expect(localStorage.getItem(ACCOUNT_TOKEN_KEY)).toBeNull();
  });
});
