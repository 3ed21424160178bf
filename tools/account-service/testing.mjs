// Test helper: the real service on a free loopback port, with the SMS codes it logs kept at hand.
import { startAccountService } from './service.mjs';

export async function startTestService(options = {}) {
  const codes = new Map();
  const lines = [];
  const service = await startAccountService({
    ...options,
    log(line) {
      lines.push(line);
      const sms = /^\[sms\] (\d+) code (\d{6})$/.exec(line);
      if (sms) codes.set(sms[1], sms[2]);
    },
  });

  async function call(method, path, { token, body, contentType = 'application/json' } = {}) {
    const headers = {};
    if (token) headers.Authorization = `Bearer ${token}`;
    if (body !== undefined) headers['Content-Type'] = contentType;
    const response = await fetch(`${service.url}${path}`, {
      method,
      headers,
      body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
    });
    const text = await response.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: response.status, body: json };
  }

  return {
    url: service.url,
    codes,
    lines,
    call,
    /** Requests a code and signs in with it; answers {token, user}. */
    async signIn(phone) {
      await call('POST', '/account/auth/sms/send', { body: { phone } });
      const answer = await call('POST', '/account/auth/sms/login', {
        body: { phone, code: codes.get(phone) },
      });
      return answer.body.data.data;
    },
    /** From now on every call that needs the database answers 500 internal_error. */
    breakStorage: () => service.breakStorage(),
    /** The requests the service has answered, as "METHOD /path". */
    requests: () =>
      lines.flatMap(
        (line) => /^\[account-service\] (GET|POST|OPTIONS) (\S+) \d+/.exec(line)?.slice(1, 3).join(' ') ?? [],
      ),
    close: () => service.close(),
  };
}
