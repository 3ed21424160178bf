import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  flushAllPending,
  INPUT_SETTLE_MS,
  installPendingWriteFlush,
  registerPendingFlush,
} from './pendingWrites';

const unregister: Array<() => void> = [];
function register(flush: () => Promise<unknown> | undefined) {
  const fn = vi.fn(flush);
  unregister.push(registerPendingFlush(fn));
  return fn;
}

afterEach(() => {
  for (const off of unregister.splice(0)) off();
  vi.restoreAllMocks();
});

describe('pending writes', () => {
  it('for the host, flushes again while keys still arrive, and settles once input is quiet', async () => {
    installPendingWriteFlush();
    const flush = register(() => undefined);
    vi.useFakeTimers();
    try {
      let settled = false;
      const done = window.kestoFlushPending?.().then(() => {
        settled = true;
      });
      await vi.advanceTimersByTimeAsync(INPUT_SETTLE_MS - 10);
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'x' }));
      await vi.advanceTimersByTimeAsync(20);
      expect(flush).toHaveBeenCalledTimes(2);
      window.dispatchEvent(new PointerEvent('pointermove', { buttons: 0 }));
      await vi.advanceTimersByTimeAsync(INPUT_SETTLE_MS);
      await done;
      expect(settled).toBe(true);
      expect(flush).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it('starts every flush at once and settles only when the slowest has, whatever fails', async () => {
    const order: string[] = [];
    let finishSlow = () => {};
    const slow = register(
      () =>
        new Promise<void>((resolve) => {
          finishSlow = () => {
            order.push('slow');
            resolve();
          };
        }),
    );
    const failing = register(() => Promise.reject(new Error('disk full')));
    const throwing = register(() => {
      throw new Error('broken');
    });
    const quick = register(() => {
      order.push('quick');
      return undefined;
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});

    let settled = false;
    const all = flushAllPending().then(() => {
      settled = true;
    });
    for (const flush of [slow, failing, throwing, quick]) expect(flush).toHaveBeenCalledTimes(1);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).toBe(false);
    finishSlow();
    await all;
    expect(order).toEqual(['quick', 'slow']);
    expect(errors).toHaveBeenCalledTimes(2);
    expect(errors.mock.calls[0][0]).toMatch(/^\[pendingWrites\]/);
  });

  it('forgets a flush once unregistered, and keeps two registrations of the same function apart', async () => {
    const flush = vi.fn(() => undefined);
    const first = registerPendingFlush(flush);
    unregister.push(registerPendingFlush(flush));
    first();
    await flushAllPending();
    expect(flush).toHaveBeenCalledTimes(1);
  });

  it('flushes for the host, on pagehide and when the document becomes hidden, not when it shows', async () => {
    installPendingWriteFlush();
    const flush = register(() => undefined);
    vi.useFakeTimers();
    const hostFlush = window.kestoFlushPending?.();
    await vi.runAllTimersAsync();
    await hostFlush;
    vi.useRealTimers();
    expect(flush).toHaveBeenCalledTimes(1);

    window.dispatchEvent(new Event('pagehide'));
    expect(flush).toHaveBeenCalledTimes(2);

    const visibility = vi.spyOn(document, 'visibilityState', 'get');
    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(flush).toHaveBeenCalledTimes(2);
    visibility.mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(flush).toHaveBeenCalledTimes(3);
  });
});
