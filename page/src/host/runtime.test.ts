import { afterEach, describe, expect, it, vi } from 'vitest';
import { invokeHost, runtimeKind } from './runtime';

afterEach(() => {
  delete window.kestoHost;
});

describe('runtime kind', () => {
  it('is desktop exactly while the host bridge exists', () => {
    expect(runtimeKind()).toBe('web');
    window.kestoHost = { invoke: vi.fn() };
    expect(runtimeKind()).toBe('desktop');
    delete window.kestoHost;
    expect(runtimeKind()).toBe('web');
  });
});

describe('invokeHost', () => {
  it('passes the command and arguments and resolves with the answer', async () => {
    const invoke = vi.fn().mockResolvedValue('token');
    window.kestoHost = { invoke };
    await expect(invokeHost('account_token_read')).resolves.toBe('token');
    await invokeHost('write_conversation_md', { id: 'a', title: 't', content: 'c' });
    expect(invoke.mock.calls).toEqual([
      ['account_token_read', {}],
      ['write_conversation_md', { id: 'a', title: 't', content: 'c' }],
    ]);
  });

  it.each([
    ['a plain string', 'account_storage_unavailable'],
    ['an Error', new Error('account_storage_unavailable')],
    ['an error-like object', { message: 'account_storage_unavailable' }],
  ])('turns a rejection with %s into an Error with the host text', async (_, reason) => {
    window.kestoHost = { invoke: vi.fn().mockRejectedValue(reason) };
    const error = await invokeHost('account_token_delete').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe('account_storage_unavailable');
  });

  it('also catches a bridge that throws synchronously', async () => {
    window.kestoHost = {
      invoke: () => {
        throw 'id_required';
      },
    };
    await expect(invokeHost('delete_conversation_md', { id: ' ' })).rejects.toThrow('id_required');
  });

  it('rejects without a bridge', async () => {
    await expect(invokeHost('account_token_read')).rejects.toBeInstanceOf(Error);
  });
});
