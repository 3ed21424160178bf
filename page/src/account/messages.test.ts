import { describe, expect, it } from 'vitest';
import { readAccountEnvelope } from './envelope';
import { AccountHttpError, AccountNetworkError } from './errors';
import { displayNameErrorMessage, smsLoginErrorMessage } from './messages';
import { validateDisplayName } from './rules';

describe('the answer envelope', () => {
  it.each([
    ['plain data', 200, { success: true, data: { sent: true } }, { sent: true }],
    [
      'an inner envelope',
      200,
      { success: true, data: { success: true, data: { token: 't' } } },
      { token: 't' },
    ],
    [
      'inner success without data',
      200,
      { success: true, data: { success: true, user: 1 } },
      { success: true, user: 1 },
    ],
    ['an array', 201, { success: true, data: [1] }, [1]],
  ])('answers %s', (_name, status, body, expected) => {
    expect(readAccountEnvelope(status, JSON.stringify(body))).toEqual(expected);
  });

  it.each([
    [
      'inner failure',
      200,
      { success: true, data: { success: false, error: 'invalid_code' } },
      'invalid_code',
    ],
    [
      'a nested error object',
      400,
      { success: false, error: { code: ' ', error: { message: ' bad ' } } },
      'bad',
    ],
    ['message after a blank error', 403, { error: '  ', message: 'forbidden' }, 'forbidden'],
    ['the data error', 200, { success: 'yes', data: { error: 'odd' } }, 'odd'],
    ['no data', 200, { success: true }, undefined],
    ['a top-level array', 200, [{ success: true, data: 1 }], undefined],
    ['not JSON', 502, '<html>', undefined],
  ])('refuses %s', (_name, status, body, code) => {
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    let caught: unknown;
    try {
      readAccountEnvelope(status, text);
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(AccountHttpError);
    expect(caught).toMatchObject({ status, code, message: code ?? `请求失败（${status}）` });
  });
});

describe('user-facing failure texts', () => {
  const http = (status: number, code?: string, message = code ?? '') =>
    new AccountHttpError(message, status, code);

  it.each([
    [http(429, 'invalid_code'), '操作过于频繁，请稍后再试'],
    [http(404), '短信登录暂不可用，请稍后重试'],
    [http(502, 'invalid_session'), '登录服务暂不可用，请稍后重试'],
    [http(400, 'invalid_phone'), '请输入正确的中国大陆手机号'],
    [http(200, 'sms_code_invalid'), '验证码错误或已过期，请重新获取'],
    [http(400, 'sms_send_failed'), '验证码未发送成功，请稍后重试'],
    [new Error('登录状态保存失败，请重试'), '登录状态保存失败，请重试'],
    [new AccountNetworkError(), '操作失败，请检查网络后重试'],
  ])('SMS login: %s', (error, text) => {
    expect(smsLoginErrorMessage(error)).toBe(text);
  });

  it.each([
    [new AccountNetworkError(), '网络连接失败，请检查网络后重试'],
    [http(403), '登录状态已失效，请重新登录'],
    [http(503), '账号服务暂时不可用，请稍后重试'],
    [http(422, undefined, '用户名不能为空'), '用户名不能为空'],
    [http(400, 'too_long'), '用户名不符合要求，请检查后重试'],
    [new Error(' 用户名正在更新，请稍候 '), '用户名正在更新，请稍候'],
    [http(409, 'Route-Not  Found'), '当前账号服务尚未升级，暂时无法修改用户名，请稍后重试'],
    [new Error('token expired'), '登录状态已失效，请重新登录'],
    [http(418, 'Too-Many-Requests'), '用户名更新过于频繁，请稍后再试'],
    [new Error('gateway timeout'), '账号服务暂时不可用，请稍后重试'],
    [new Error('whatever'), '用户名保存失败，请稍后重试'],
  ])('display name: %s', (error, text) => {
    expect(displayNameErrorMessage(error)).toBe(text);
  });
});

describe('the display-name rule', () => {
  it.each([
    [`  ${'名'.repeat(32)}  `, '名'.repeat(32)],
    ['😀'.repeat(32), '😀'.repeat(32)],
  ])('keeps %s trimmed', (input, output) => {
    expect(validateDisplayName(input)).toBe(output);
  });

  it.each([
    [42, '用户名不能为空'],
    ['   ', '用户名不能为空'],
    ['名字\n', '用户名不能包含控制字符'],
    ['a\u2028b', '用户名不能包含控制字符'],
    ['x\u0085', '用户名不能包含控制字符'],
    ['a'.repeat(33), '用户名长度不能超过 32 个字符'],
  ])('refuses %j', (input, message) => {
    expect(() => validateDisplayName(input)).toThrow(message);
  });
});
