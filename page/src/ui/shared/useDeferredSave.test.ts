import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushAllPending } from '../../host/pendingWrites';
import { useDeferredSave } from './useDeferredSave';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('deferred save', () => {
  it('stores the last value once, after the delay', () => {
    const save = vi.fn();
    const { result } = renderHook(() => useDeferredSave<number>(save, 400));
    act(() => result.current.schedule(1));
    act(() => vi.advanceTimersByTime(300));
    act(() => result.current.schedule(2));
    act(() => vi.advanceTimersByTime(399));
    expect(save).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(save.mock.calls).toEqual([[2]]);
    expect(result.current.isPending()).toBe(false);
  });

  it('a close flush stores a waiting value at once, and only once', async () => {
    const save = vi.fn(() => Promise.resolve());
    const { result, unmount } = renderHook(() => useDeferredSave<number>(save, 400));
    act(() => result.current.schedule(260));
    await flushAllPending();
    expect(save.mock.calls).toEqual([[260]]);
    act(() => vi.advanceTimersByTime(1000));
    await flushAllPending();
    unmount();
    expect(save).toHaveBeenCalledTimes(1);
  });

  it('unmounting stores a waiting value; a cancelled one is dropped', () => {
    const save = vi.fn();
    const first = renderHook(() => useDeferredSave<number>(save, 400));
    act(() => first.result.current.schedule(5));
    first.unmount();
    const second = renderHook(() => useDeferredSave<number>(save, 400));
    act(() => second.result.current.schedule(6));
    act(() => second.result.current.cancel());
    second.unmount();
    act(() => vi.advanceTimersByTime(1000));
    expect(save.mock.calls).toEqual([[5]]);
  });
});
