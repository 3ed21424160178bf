import { AiRequestCancelledError, CHAT_MESSAGES, chatStatusMessage } from './requestErrors';
import { exchangeTimeoutMs } from './seams';

/** The values one request uses, read from the settings when the request starts. */
export interface AiConnection {
  baseUrl: string;
  model: string;
  apiKey: string;
}

export interface ChatMessage {
  role: 'system' | 'user';
  content: string;
}

export type PolishProgressType =
  'input-validated' | 'request-dispatched' | 'response-received' | 'parse-succeeded';

export interface PolishProgressEvent {
  type: PolishProgressType;
  /** 1 or 2; absent on `input-validated` and on events of a bare exchange. */
  attempt?: 1 | 2;
}

export interface ChatRequestOptions {
  signal?: AbortSignal;
  onProgress?: (event: PolishProgressEvent) => void;
}

/**
 * A 2xx answer whose body is still unread. The exchange's timer keeps running until `release`,
 * so reading the body stays under the same time limit as the request.
 */
export interface ChatExchange {
  response: Response;
  release(): void;
}

/** Calls the progress callback; whatever it throws stays here. */
export function reportProgress(options: ChatRequestOptions | undefined, event: PolishProgressEvent): void {
  if (!options?.onProgress) return;
  try {
    options.onProgress(event);
  } catch {
    // A display callback must never break the request.
  }
}

export function chatCompletionsUrl(baseUrl: string): string {
  return `${baseUrl.replace(/\/+$/, '')}/chat/completions`;
}

function isAbortLike(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  return name === 'AbortError' || name === 'TimeoutError';
}

/**
 * The shared POST to `<base URL>/chat/completions`: one timer per exchange, aborted by the
 * caller's signal or the timer, every failure turned into its user-facing message.
 */
export async function postChatCompletions(
  connection: AiConnection,
  body: unknown,
  options?: ChatRequestOptions,
): Promise<ChatExchange> {
  const callerSignal = options?.signal;
  if (callerSignal?.aborted) throw new AiRequestCancelledError();

  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, exchangeTimeoutMs());
  const onCallerAbort = () => controller.abort();
  callerSignal?.addEventListener('abort', onCallerAbort, { once: true });
  const release = () => {
    clearTimeout(timer);
    callerSignal?.removeEventListener('abort', onCallerAbort);
  };

  reportProgress(options, { type: 'request-dispatched' });

  let response: Response;
  try {
    response = await fetch(chatCompletionsUrl(connection.baseUrl), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${connection.apiKey}` },
      body: JSON.stringify(body),
      signal: controller.signal,
    });
  } catch (error) {
    release();
    if (callerSignal?.aborted) throw new AiRequestCancelledError();
    if (timedOut || isAbortLike(error)) throw new Error(CHAT_MESSAGES.timeout);
    throw new Error(CHAT_MESSAGES.network);
  }

  if (response.status < 200 || response.status > 299) {
    try {
      await response.arrayBuffer();
    } catch {
      // The status decides the message; an unreadable error body changes nothing.
    }
    release();
    reportProgress(options, { type: 'response-received' });
    throw new Error(chatStatusMessage(response.status));
  }
  return { response, release };
}

/** One chat exchange; returns `choices[0].message.content` exactly as the service sent it. */
export async function completeChat(
  connection: AiConnection,
  messages: ChatMessage[],
  options?: ChatRequestOptions,
): Promise<string> {
  const { response, release } = await postChatCompletions(
    connection,
    { model: connection.model, messages },
    options,
  );
  let answer: unknown;
  let readable = true;
  try {
    answer = JSON.parse(await response.text());
  } catch {
    readable = false;
  } finally {
    release();
  }
  reportProgress(options, { type: 'response-received' });
  if (!readable) throw new Error(CHAT_MESSAGES.invalidJson);

  const content = (answer as { choices?: { message?: { content?: unknown } }[] } | null)?.choices?.[0]
    ?.message?.content;
  if (typeof content !== 'string') throw new Error(CHAT_MESSAGES.missingContent);
  return content;
}

/** Asks the service for one token; resolves when it accepts the key (any 2xx status). */
export async function testAiConnection(
  connection: AiConnection,
  options?: { signal?: AbortSignal },
): Promise<void> {
  const { response, release } = await postChatCompletions(
    connection,
    { model: connection.model, messages: [{ role: 'user', content: 'ping' }], max_tokens: 1 },
    { signal: options?.signal },
  );
  release();
  // Only the status matters; let the connection go instead of leaving the body pending.
  void response.body?.cancel().catch(() => {});
}
