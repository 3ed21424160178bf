import { isWeb } from './runtime';
import { askWaitingWorkerToTakeOver } from './workerTakeOver';

const WORKER_URL = './sw.js';

/**
 * Registers the offline worker once the page has loaded, in a production build of the web
 * runtime over a secure context only (http://127.0.0.1 and localhost count as secure). The
 * desktop host serves the page from its own files and never needs one.
 */
export function registerOfflineWorker({ built = import.meta.env.PROD } = {}): void {
  if (!built || !isWeb() || !window.isSecureContext || !('serviceWorker' in navigator)) return;
  const register = () => {
    navigator.serviceWorker
      .register(WORKER_URL, { scope: './' })
      .then(askWaitingWorkerToTakeOver, (error: unknown) => {
        console.warn('[offline] the offline worker could not be registered', error);
      });
  };
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register, { once: true });
}
