/**
 * Values of the AI request that tests replace: the per-exchange time limit (a test cannot wait two
 * minutes for a slow service) and the source of boundary ids.
 */

const EXCHANGE_TIMEOUT_MS = 120_000;

let exchangeTimeout = EXCHANGE_TIMEOUT_MS;
let uuidSource: () => string = () => globalThis.crypto.randomUUID();

/** Time limit of one chat-completions exchange, from sending to the end of the body. */
export function exchangeTimeoutMs(): number {
  return exchangeTimeout;
}

/** A fresh random UUID for a boundary id. */
export function boundaryUuid(): string {
  return uuidSource();
}

/** Test seam: a shorter exchange limit; call without an argument to restore 120 s. */
export function setExchangeTimeoutForTests(ms?: number): void {
  exchangeTimeout = ms ?? EXCHANGE_TIMEOUT_MS;
}

/** Test seam: where boundary ids come from; call without an argument to restore crypto.randomUUID. */
export function setBoundaryUuidSourceForTests(source?: () => string): void {
  uuidSource = source ?? (() => globalThis.crypto.randomUUID());
}

const CATALOGUE_TIMEOUT_MS = 12_000;
let catalogueTimeout = CATALOGUE_TIMEOUT_MS;

/** Time limit of a whole model catalogue fetch, all pages together. */
export function catalogueTimeoutMs(): number {
  return catalogueTimeout;
}

/** Test seam: a shorter catalogue limit; call without an argument to restore 12 s. */
export function setCatalogueTimeoutForTests(ms?: number): void {
  catalogueTimeout = ms ?? CATALOGUE_TIMEOUT_MS;
}
