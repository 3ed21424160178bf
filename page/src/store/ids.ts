import { now } from './clock';

/** Base-36 time, a hyphen and up to eight base-36 random characters. */
export function fallbackId(): string {
  return `${now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}

function defaultId(): string {
  const c = (globalThis as { crypto?: Crypto }).crypto;
  if (c && typeof c.randomUUID === 'function') {
    try {
      return c.randomUUID();
    } catch {
      // Some engines expose randomUUID but refuse it outside secure contexts.
    }
  }
  return fallbackId();
}

let source: () => string = defaultId;

/** A new record id: a random v4 UUID, or the fallback form where UUIDs are unavailable. */
export function newId(): string {
  return source();
}

/** Replaces the id source; call without an argument to restore the default. */
export function setIdFactory(next?: () => string): void {
  source = next ?? defaultId;
}
