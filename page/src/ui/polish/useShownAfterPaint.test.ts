import { renderHook, waitFor } from '@testing-library/react';
import { expect, it } from 'vitest';
import { useShownAfterPaint } from './useShownAfterPaint';

it('turns on a painted frame later, off at once, and starts on when mounted on', async () => {
  const { result, rerender } = renderHook(({ on }) => useShownAfterPaint(on), {
    initialProps: { on: false },
  });
  expect(result.current).toBe(false);

  rerender({ on: true });
  expect(result.current).toBe(false);
  await waitFor(() => expect(result.current).toBe(true));

  rerender({ on: false });
  expect(result.current).toBe(false);
  // Back on before the pending paint: still waits for its own frame.
  rerender({ on: true });
  expect(result.current).toBe(false);
  await waitFor(() => expect(result.current).toBe(true));

  const mountedOn = renderHook(() => useShownAfterPaint(true));
  expect(mountedOn.result.current).toBe(true);
});
