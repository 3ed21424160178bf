import { AccountHttpError, AccountNetworkError } from './errors';
import { DISPLAY_NAME_RULE_MESSAGES } from './rules';
import { TOKEN_SAVE_FAILED } from './tokenStore';

export const DISPLAY_NAME_NOT_SIGNED_IN = '请先登录后再修改用户名';
export const DISPLAY_NAME_BUSY = '用户名正在更新，请稍候';
export const DISPLAY_NAME_ACCOUNT_CHANGED = '登录状态已改变，请重新修改用户名';
export const DISPLAY_NAME_ANSWER_ODD = '账号信息更新异常，请稍后重试';

const NETWORK = '网络连接失败，请检查网络后重试';
const EXPIRED = '登录状态已失效，请重新登录';
const NOT_UPGRADED = '当前账号服务尚未升级，暂时无法修改用户名，请稍后重试';
const TOO_OFTEN = '用户名更新过于频繁，请稍后再试';
const UNAVAILABLE = '账号服务暂时不可用，请稍后重试';
const INVALID = '用户名不符合要求，请检查后重试';
const FAILED = '用户名保存失败，请稍后重试';

const DISPLAY_NAME_MESSAGES = new Set<string>([
  ...DISPLAY_NAME_RULE_MESSAGES,
  NETWORK,
  EXPIRED,
  NOT_UPGRADED,
  TOO_OFTEN,
  UNAVAILABLE,
  INVALID,
  FAILED,
  DISPLAY_NAME_NOT_SIGNED_IN,
  DISPLAY_NAME_ACCOUNT_CHANGED,
  DISPLAY_NAME_BUSY,
  DISPLAY_NAME_ANSWER_ODD,
]);

const CODE_MESSAGES: readonly [readonly string[], string][] = [
  [['not_found', 'route_not_found', 'endpoint_not_found'], NOT_UPGRADED],
  [['unauthorized', 'forbidden', 'invalid_token', 'token_expired', 'session_expired'], EXPIRED],
  [['rate_limited', 'too_many_requests', 'profile_update_rate_limited'], TOO_OFTEN],
  [
    [
      'internal_error',
      'internal_server_error',
      'account_unconfigured',
      'service_unavailable',
      'bad_gateway',
      'gateway_timeout',
    ],
    UNAVAILABLE,
  ],
];

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : typeof error === 'string' ? error : '';
}

/** What the profile dialog shows for a failed display-name update. */
export function displayNameErrorMessage(error: unknown): string {
  if (error instanceof AccountNetworkError) return NETWORK;
  const status = error instanceof AccountHttpError ? error.status : undefined;
  if (status === 401 || status === 403) return EXPIRED;
  if (status === 404) return NOT_UPGRADED;
  if (status === 429) return TOO_OFTEN;
  if (status !== undefined && status >= 500) return UNAVAILABLE;
  const message = messageOf(error).trim();
  if (status === 400 || status === 422)
    return DISPLAY_NAME_RULE_MESSAGES.includes(message) ? message : INVALID;
  if (DISPLAY_NAME_MESSAGES.has(message)) return message;
  const code = (error instanceof AccountHttpError && error.code ? error.code : message)
    .trim()
    .toLowerCase()
    .replace(/[\s-]+/g, '_');
  for (const [codes, text] of CODE_MESSAGES) if (codes.includes(code)) return text;
  return FAILED;
}

/** What the login dialog shows for a failed code request or login. */
export function smsLoginErrorMessage(error: unknown): string {
  if (error instanceof AccountHttpError) {
    if (error.status === 429) return '操作过于频繁，请稍后再试';
    if (error.status === 503 || error.status === 404) return '短信登录暂不可用，请稍后重试';
    if (error.status >= 500) return '登录服务暂不可用，请稍后重试';
    if (error.code === 'invalid_phone') return '请输入正确的中国大陆手机号';
    if (error.code === 'invalid_code' || error.code === 'sms_code_invalid')
      return '验证码错误或已过期，请重新获取';
    if (error.code === 'sms_send_failed') return '验证码未发送成功，请稍后重试';
  }
  if (messageOf(error) === TOKEN_SAVE_FAILED) return TOKEN_SAVE_FAILED;
  return '操作失败，请检查网络后重试';
}
