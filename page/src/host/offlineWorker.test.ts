import { afterEach, describe, expect, it, vi } from 'vitest';
import { registerOfflineWorker } from './offlineWorker';

const register = vi.fn(() => Promise.resolve(new EventTarget()));

function setUp({ desktop, secure, supported }: { desktop: boolean; secure: boolean; supported: boolean }) {
  if (desktop) window.kestoHost = { invoke: () => Promise.resolve(null) };
  Object.defineProperty(window, 'isSecureContext', { value: secure, configurable: true });
  if (supported) {
    Object.defineProperty(navigator, 'serviceWorker', { value: { register }, configurable: true });
  }
}

afterEach(() => {
  delete window.kestoHost;
  Reflect.deleteProperty(navigator, 'serviceWorker');
  Reflect.deleteProperty(window, 'isSecureContext');
  vi.restoreAllMocks();
  register.mockClear();
});

describe('registerOfflineWorker', () => {
  it.each([
    { case: 'web, secure context', desktop: false, secure: true, supported: true, registers: true },
    { case: 'desktop host', desktop: true, secure: true, supported: true, registers: false },
    { case: 'plain http on another host', desktop: false, secure: false, supported: true, registers: false },
    { case: 'browser without workers', desktop: false, secure: true, supported: false, registers: false },
  ])('$case → registers: $registers', ({ registers, ...environment }) => {
    setUp(environment);
    registerOfflineWorker({ built: true });
    expect(register.mock.calls).toEqual(registers ? [['./sw.js', { scope: './' }]] : []);
  });

  it('leaves development builds alone', () => {
    setUp({ desktop: false, secure: true, supported: true });
    registerOfflineWorker({ built: false });
    expect(register).not.toHaveBeenCalled();
  });

  it('waits for the page to finish loading before registering', () => {
    setUp({ desktop: false, secure: true, supported: true });
    vi.spyOn(document, 'readyState', 'get').mockReturnValue('interactive');
    registerOfflineWorker({ built: true });
    expect(register).not.toHaveBeenCalled();
    window.dispatchEvent(new Event('load'));
    expect(register).toHaveBeenCalledTimes(1);
  });
});
