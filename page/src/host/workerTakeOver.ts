/** The message the offline worker answers by asking again to take the page over (page/worker/sw.js). */
export const TAKE_OVER_MESSAGE = 'kesto-take-over';
export const ASK_EVERY_MS = 1_000;
export const MOST_ASKS = 30;

/**
 * A new build's worker asks to take over as soon as it has kept its files, yet Chromium can leave
 * it waiting when a request reaches the outgoing worker at that very moment. It would then wait
 * until every tab of the page is closed, and the copy kept for the old build would stay. The page
 * asks a waiting worker again, once a second, until it moves on.
 */
export function askWaitingWorkerToTakeOver(registration: ServiceWorkerRegistration): void {
  const askWhileWaiting = (worker: ServiceWorker) => {
    let asks = 0;
    const ask = () => {
      if (registration.waiting !== worker || asks >= MOST_ASKS) return;
      asks += 1;
      worker.postMessage(TAKE_OVER_MESSAGE);
      setTimeout(ask, ASK_EVERY_MS);
    };
    ask();
  };
  const askOnceInstalled = (worker: ServiceWorker | null) => {
    if (!worker) return;
    const onStateChange = () => {
      if (worker.state === 'installing') return;
      worker.removeEventListener('statechange', onStateChange);
      if (worker.state === 'installed') askWhileWaiting(worker);
    };
    worker.addEventListener('statechange', onStateChange);
  };
  if (registration.waiting) askWhileWaiting(registration.waiting);
  // A new build found before the page registered is installing already.
  askOnceInstalled(registration.installing);
  registration.addEventListener('updatefound', () => askOnceInstalled(registration.installing));
}
