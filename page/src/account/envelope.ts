import { AccountHttpError } from './errors';

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The service's error text from one answer field: a non-blank text gives itself trimmed; an
 * object gives the first of its `code`, `error`, `message` read the same way.
 */
function readErrorField(value: unknown): string | undefined {
  if (typeof value === 'string') return value.trim() === '' ? undefined : value.trim();
  if (isObject(value)) {
    for (const key of ['code', 'error', 'message']) {
      const inner = readErrorField(value[key]);
      if (inner !== undefined) return inner;
    }
  }
  return undefined;
}

/** The error text of a failed answer, or undefined. */
export function envelopeErrorText(body: unknown): string | undefined {
  if (!isObject(body)) return undefined;
  const data = isObject(body.data) ? body.data : undefined;
  return (
    readErrorField(body.error) ??
    readErrorField(body.message) ??
    readErrorField(data?.error) ??
    readErrorField(data?.message)
  );
}

/**
 * Reads the answer envelope {success, data, error}, where `data` may itself be an envelope.
 * Answers the inner data, or fails with AccountHttpError carrying the service's error text.
 */
export function readAccountEnvelope(status: number, bodyText: string): unknown {
  let body: unknown;
  try {
    body = JSON.parse(bodyText);
  } catch {
    body = undefined;
  }
  const ok = status >= 200 && status < 300;
  if (ok && isObject(body) && body.success === true && 'data' in body) {
    const data = body.data;
    if (!isObject(data)) return data;
    if (data.success !== false) return data.success === true && 'data' in data ? data.data : data;
  }
  const text = envelopeErrorText(body);
  throw new AccountHttpError(text ?? `请求失败（${status}）`, status, text);
}
