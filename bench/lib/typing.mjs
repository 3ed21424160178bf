// Typing while something else runs: each key goes through the browser to the page and back
// (Playwright waits for the page to take it), so a key pressed while the page's thread is held
// takes as long as the hold. Keys go at a steady pace into a plain text field of the page.
import { percentile } from './server.mjs';

const KEYS = 'abcdefghijklmnopqrstuvwxyz';

/** Puts a text field into the page and focuses it. */
export async function addTypingField(page) {
  await page.evaluate(() => {
    const field = document.createElement('textarea');
    field.id = 'bench-typing';
    document.body.append(field);
    field.focus();
  });
}

/**
 * Presses keys every `gapMs` until `until` settles (and at least `min` keys); answers the time
 * each key took and the text the field ends with, which must hold every key in order.
 */
export async function typeWhile(page, until, { min = 40, gapMs = 30 } = {}) {
  let done = false;
  const settled = until.then(
    (value) => {
      done = true;
      return value;
    },
    (error) => {
      done = true;
      throw error;
    },
  );
  await page.evaluate(() => {
    document.getElementById('bench-typing').value = '';
  });
  const times = [];
  let typed = '';
  while (!done || times.length < min) {
    const key = KEYS[times.length % KEYS.length];
    const t0 = performance.now();
    await page.keyboard.press(key);
    times.push(performance.now() - t0);
    typed += key;
    await new Promise((resolve) => setTimeout(resolve, gapMs));
  }
  const result = await settled;
  const text = await page.evaluate(() => document.getElementById('bench-typing').value);
  if (text !== typed) throw new Error(`typed ${typed.length} keys, the field holds ${text.length}`);
  return { result, times, p95: percentile(times, 95) };
}
