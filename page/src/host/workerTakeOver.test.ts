import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ASK_EVERY_MS, askWaitingWorkerToTakeOver, MOST_ASKS, TAKE_OVER_MESSAGE } from './workerTakeOver';

class FakeWorker extends EventTarget {
  postMessage = vi.fn();
  constructor(public state: ServiceWorkerState) {
    super();
  }
  moveTo(state: ServiceWorkerState) {
    this.state = state;
    this.dispatchEvent(new Event('statechange'));
  }
}

class FakeRegistration extends EventTarget {
  installing: FakeWorker | null = null;
  waiting: FakeWorker | null = null;
  active: FakeWorker | null = null;
}

const start = (registration: FakeRegistration) =>
  askWaitingWorkerToTakeOver(registration as unknown as ServiceWorkerRegistration);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('askWaitingWorkerToTakeOver', () => {
  it('asks a worker found waiting once a second until it is no longer the waiting one', () => {
    const registration = new FakeRegistration();
    const parked = new FakeWorker('installed');
    registration.waiting = parked;
    start(registration);
    expect(parked.postMessage.mock.calls).toEqual([[TAKE_OVER_MESSAGE]]);
    vi.advanceTimersByTime(2 * ASK_EVERY_MS);
    expect(parked.postMessage).toHaveBeenCalledTimes(3);

    registration.waiting = null;
    registration.active = parked;
    vi.advanceTimersByTime(10 * ASK_EVERY_MS);
    expect(parked.postMessage).toHaveBeenCalledTimes(3);
  });

  it('gives up on a worker that never moves on', () => {
    const registration = new FakeRegistration();
    const parked = new FakeWorker('installed');
    registration.waiting = parked;
    start(registration);
    vi.advanceTimersByTime(3 * MOST_ASKS * ASK_EVERY_MS);
    expect(parked.postMessage).toHaveBeenCalledTimes(MOST_ASKS);
  });

  it('asks a worker that was already installing when the page registered, once it waits', () => {
    const registration = new FakeRegistration();
    const next = new FakeWorker('installing');
    registration.installing = next;
    start(registration);
    registration.installing = null;
    registration.waiting = next;
    next.moveTo('installed');
    expect(next.postMessage.mock.calls).toEqual([[TAKE_OVER_MESSAGE]]);
  });

  it('asks a worker of a new build that is left waiting after installing, and none that failed', () => {
    const registration = new FakeRegistration();
    start(registration);
    const next = new FakeWorker('installing');
    registration.installing = next;
    registration.dispatchEvent(new Event('updatefound'));
    expect(next.postMessage).not.toHaveBeenCalled();
    registration.installing = null;
    registration.waiting = next;
    next.moveTo('installed');
    expect(next.postMessage.mock.calls).toEqual([[TAKE_OVER_MESSAGE]]);

    const broken = new FakeWorker('installing');
    registration.installing = broken;
    registration.dispatchEvent(new Event('updatefound'));
    registration.installing = null;
    broken.moveTo('redundant');
    vi.advanceTimersByTime(5 * ASK_EVERY_MS);
    expect(broken.postMessage).not.toHaveBeenCalled();
  });
});
