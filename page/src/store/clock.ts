/** Time source for every record stamp; tests swap it to get predictable times. */
let source: () => number = () => Date.now();

/** Current time in milliseconds since the Unix epoch. */
export function now(): number {
  return source();
}

/** Replaces the time source; call without an argument to go back to the system clock. */
export function setClock(next?: () => number): void {
  source = next ?? (() => Date.now());
}
