// The raw IndexedDB floor of a database figure: the same records read (or written) with bare
// IndexedDB calls in the same page of the same engine, one transaction, no library in between.
// A figure is then printed beside its floor as "floor X ms, ratio Y×".
import { median } from './server.mjs';

export const FLOOR_GOAL = 1.3;

/**
 * In the page: puts promise helpers for bare IndexedDB on `window.__raw`. Serialised into the
 * page (Chromium: page.evaluate; the desktop host: the probe body), so it must stay self-contained.
 */
export function installRawIndexedDb() {
  const req = (request) =>
    new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  const done = (tx) =>
    new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
  const open = () => req(indexedDB.open('kesto-corpus'));
  window.__raw = { req, done, open };
}

/**
 * "floor X ms, ratio Y×": the ratio is the median of the per-pair ratios (each action run paired
 * with the floor run beside it), so drift on a shared machine hits both sides of a pair alike.
 */
export function floorText(actionTimes, floorTimes, goal = FLOOR_GOAL) {
  const ratios = actionTimes.map((t, i) => t / floorTimes[i]);
  const ratio = median(ratios);
  const verdict = ratio <= goal ? 'ok' : 'OVER GOAL';
  return `floor ${median(floorTimes).toFixed(1)} ms, ratio ${ratio.toFixed(2)}× (goal ≤ ${goal}×, ${verdict})`;
}
