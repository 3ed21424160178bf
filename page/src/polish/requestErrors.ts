/** The caller's cancel signal ended the exchange before an answer arrived. */
export class AiRequestCancelledError extends Error {
  override readonly name = 'AiRequestCancelledError';

  constructor(message = 'AI 请求已取消') {
    super(message);
  }
}

export type PromptPolishErrorCode = 'empty_input' | 'input_too_long' | 'invalid_response';

/** Bad input, a boundary that cannot be made, or an answer that breaks the return protocol. */
export class PromptPolishError extends Error {
  override readonly name = 'PromptPolishError';
  readonly code: PromptPolishErrorCode;

  constructor(code: PromptPolishErrorCode, message: string) {
    super(message);
    this.code = code;
  }
}

/** Messages of the chat-completions exchange, shown to the user as they stand. */
export const CHAT_MESSAGES = {
  timeout: '请求超时：AI 服务响应过慢，请稍后重试',
  network: '网络错误：无法连接到 AI 服务，请检查网络或 Base URL',
  invalidJson: 'AI 响应不是有效的 JSON',
  missingContent: 'AI 响应缺少内容（choices[0].message.content）',
} as const;

/** The message for an HTTP error status of the chat-completions service. */
export function chatStatusMessage(status: number): string {
  const head = `请求失败（HTTP ${status}）：`;
  if (status === 401) return `${head}API Key 无效或已过期`;
  if (status === 403) return `${head}AI 服务拒绝访问，请检查 API 权限`;
  if (status === 429) return `${head}请求过于频繁，请稍后重试`;
  if (status >= 500) return `${head}AI 服务暂时不可用，请稍后重试`;
  return `${head}请检查 AI 服务配置`;
}

export const AI_ORIGIN_NOT_ADMITTED = '桌面版尚未允许连接该地址';

/**
 * The desktop page's content security policy does not admit the service's origin, so the web
 * view refused the request before it left; allowing the origin (and reloading) is the remedy,
 * not checking the network.
 */
export class AiOriginNotAdmittedError extends Error {
  override readonly name = 'AiOriginNotAdmittedError';
  readonly origin: string;

  constructor(origin: string) {
    super(AI_ORIGIN_NOT_ADMITTED);
    this.origin = origin;
  }
}
