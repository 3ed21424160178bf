import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useFontZoom, zoomFontSize } from './fontZoom';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('font zoom', () => {
  it.each([
    [25, 1, 26],
    [64, 1, 64],
    [12, -1, 12],
    [70, -1, 64],
  ])('%i %+i → %i', (from, step, to) => {
    expect(zoomFontSize(from, step)).toBe(to);
  });

  it('shows each step at once and stores only the last, 300 ms after it', () => {
    const store = vi.fn();
    const { result } = renderHook(() => useFontZoom(25, store));
    act(() => result.current.onFontZoom(1));
    act(() => vi.advanceTimersByTime(200));
    act(() => result.current.onFontZoom(1));
    expect(result.current.fontSize).toBe(27);
    act(() => vi.advanceTimersByTime(299));
    expect(store).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(store.mock.calls).toEqual([[27]]);
  });

  it('stores nothing for a step beyond the limit', () => {
    const store = vi.fn();
    const { result } = renderHook(() => useFontZoom(64, store));
    act(() => result.current.onFontZoom(1));
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current.fontSize).toBe(64);
    expect(store).not.toHaveBeenCalled();
  });

  it('follows a stored size changed elsewhere and stores a pending step when unmounted', () => {
    const store = vi.fn();
    const { result, rerender, unmount } = renderHook(({ size }) => useFontZoom(size, store), {
      initialProps: { size: 25 },
    });
    rerender({ size: 40 });
    expect(result.current.fontSize).toBe(40);
    act(() => result.current.onFontZoom(-1));
    unmount();
    expect(store.mock.calls).toEqual([[39]]);
  });
});
