// The protocol of kesto-sync as a client sees it over loopback HTTP: every endpoint's refusals,
// the envelope, CORS, keep-alive and the SMS sign-in flow.
import assert from 'node:assert/strict';
import { Agent } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { startTestService } from '../../testing.mjs';
import {
  assertRefusal,
  dataOf,
  freshAddress,
  loggedCode,
  memoryOf,
  send,
  signIn,
  sleep,
  streamUntilAnswered,
} from './support.mjs';

const KiB = 1024;
const MiB = 1024 * KiB;
const ENDPOINTS = [
  { method: 'POST', path: '/account/auth/sms/send', limit: 64 * KiB },
  { method: 'POST', path: '/account/auth/sms/login', limit: 64 * KiB },
  { method: 'GET', path: '/account/me', auth: true },
  { method: 'POST', path: '/account/me/display-name', auth: true, limit: 64 * KiB },
  { method: 'POST', path: '/account/logout', auth: true, limit: 64 * KiB },
  { method: 'GET', path: '/account/sync/pull', auth: true },
  { method: 'POST', path: '/account/sync/push', auth: true, limit: 256 * MiB },
  { method: 'POST', path: '/account/sync/delete-conversations', auth: true, limit: 1 * MiB },
  { method: 'GET', path: '/healthz' },
];

/** A JSON object of exactly `size` bytes: `fields` plus padding. */
function bodyOfSize(fields, size) {
  const bare = JSON.stringify({ ...fields, pad: '' });
  return `${bare.slice(0, -2)}${'x'.repeat(size - Buffer.byteLength(bare))}"}`;
}

/** One refusal per endpoint and way of being wrong; each request has exactly one thing wrong. */
function refusalCases() {
  const cases = [];
  for (const { method, path, auth } of ENDPOINTS) {
    for (const wrong of method === 'GET' ? ['POST', 'PUT', 'DELETE'] : ['GET', 'PUT', 'DELETE']) {
      const withBody = wrong === 'POST' || wrong === 'PUT';
      cases.push([
        `${wrong} ${path}`,
        wrong,
        path,
        { body: withBody ? '{}' : undefined },
        405,
        'method_not_allowed',
      ]);
    }
    if (method === 'POST') {
      cases.push(
        [
          `${path} as text/plain`,
          method,
          path,
          { body: '{}', contentType: 'text/plain' },
          415,
          'unsupported_media_type',
        ],
        [
          `${path} without a content type`,
          method,
          path,
          { body: '{}', contentType: null },
          415,
          'unsupported_media_type',
        ],
        [`${path} with broken JSON`, method, path, { body: '{"phone":' }, 400, 'invalid_json'],
        [`${path} with an empty body`, method, path, { body: '' }, 400, 'invalid_json'],
        [`${path} with an array`, method, path, { body: '[{}]' }, 400, 'invalid_body'],
        [`${path} with a string`, method, path, { body: '"text"' }, 400, 'invalid_body'],
        [`${path} with null`, method, path, { body: 'null' }, 400, 'invalid_body'],
        [`${path} with a number`, method, path, { body: '7' }, 400, 'invalid_body'],
      );
    }
    if (auth) {
      const body = method === 'POST' ? '{}' : undefined;
      cases.push(
        [`${method} ${path} without a token`, method, path, { body, token: null }, 401, 'unauthorized'],
        [
          `${method} ${path} with a made-up token`,
          method,
          path,
          { body, token: 'made-up' },
          401,
          'unauthorized',
        ],
        [
          `${method} ${path} with another scheme`,
          method,
          path,
          { body, token: null, headers: { Authorization: 'Basic YTpi' } },
          401,
          'unauthorized',
        ],
        [`${method} ${path} after logout`, method, path, { body, token: 'ended' }, 401, 'unauthorized'],
      );
    }
  }
  cases.push(
    ['an unknown path', 'GET', '/account/nothing', {}, 404, 'not_found'],
    ['the root', 'GET', '/', {}, 404, 'not_found'],
    ['a path below a known one', 'GET', '/healthz/more', {}, 404, 'not_found'],
  );
  return cases;
}

describe('refusals', () => {
  let service;
  let live;
  let ended;
  before(async () => {
    service = await startTestService();
    live = (await signIn(service, '13800000001')).token;
    ended = (await signIn(service, '13800000002')).token;
    dataOf(await send(service, 'POST', '/account/logout', { token: ended, body: {} }), 'logout');
  });
  after(() => service?.close());

  for (const [name, method, path, options, status, error] of refusalCases()) {
    test(name, async () => {
      const token =
        options.token === null ? undefined : options.token === 'ended' ? ended : (options.token ?? live);
      const answer = await send(service, method, path, { ...options, token, localAddress: freshAddress() });
      assertRefusal(answer, status, error, name);
    });
  }

  test('bodies of exactly the limit are read', async () => {
    const send64 = await send(service, 'POST', '/account/auth/sms/send', {
      body: bodyOfSize({ phone: '13700000001' }, 64 * KiB),
      localAddress: freshAddress(),
    });
    assert.deepEqual(dataOf(send64, 'send'), { sent: true });
    const name = await send(service, 'POST', '/account/me/display-name', {
      token: live,
      body: bodyOfSize({ displayName: '满额' }, 64 * KiB),
    });
    assert.equal(dataOf(name, 'display name').user.nickname, '满额');
    const deletion = await send(service, 'POST', '/account/sync/delete-conversations', {
      token: live,
      body: bodyOfSize({ ids: ['c-at-limit'] }, MiB),
    });
    assert.deepEqual(dataOf(deletion, 'deletion'), { deleted: 1 });
  });

  // Sent whole, a body over the limit may not be read at all before the answer: it streams here,
  // the way a client sees the refusal.
  test('a body over the limit is refused while it streams, with or without a declared length', async () => {
    for (const { path, limit } of ENDPOINTS.filter((e) => e.limit && e.limit <= MiB)) {
      for (const declared of [true, false]) {
        const head = [
          `POST ${path} HTTP/1.1`,
          'Host: 127.0.0.1',
          `Authorization: Bearer ${live}`,
          'Content-Type: application/json',
          declared ? `Content-Length: ${limit + 1}` : 'Transfer-Encoding: chunked',
        ].join('\r\n');
        const answer = await streamUntilAnswered(service, head, {
          chunk: 16 * KiB,
          everyMs: 2,
          maxBytes: declared ? limit + 1 : limit * 3,
          chunked: !declared,
        });
        const what = `${path} ${declared ? `declaring ${limit + 1} bytes` : 'chunked'}`;
        assert.equal(answer.status, 413, what);
        assert.match(answer.contentType ?? '', /^application\/json\b/i, what);
        assert.deepEqual(answer.body, { success: false, error: 'body_too_large' }, what);
      }
    }
    dataOf(await send(service, 'GET', '/healthz'), 'still serving');
  });

  test('a push declaring 300 MB is refused before its body is read', async () => {
    const before = memoryOf(service.pid);
    const head = [
      'POST /account/sync/push HTTP/1.1',
      'Host: 127.0.0.1',
      `Authorization: Bearer ${live}`,
      'Content-Type: application/json',
      'Content-Length: 300000000',
    ].join('\r\n');
    const answer = await streamUntilAnswered(service, head, {
      chunk: 64 * KiB,
      everyMs: 20,
      maxBytes: 16 * MiB,
    });
    assert.equal(answer.status, 413);
    assert.match(answer.contentType ?? '', /^application\/json\b/i);
    assert.deepEqual(answer.body, { success: false, error: 'body_too_large' });
    assert.ok(answer.sentBytes < 16 * MiB, `answered only after ${answer.sentBytes} bytes`);
    assert.ok(answer.closed, 'the connection of a refused body is closed');
    const now = memoryOf(service.pid);
    assert.ok(
      now.rss - before.rss < 32 * 1024,
      `resident memory grew from ${before.rss} KiB to ${now.rss} KiB`,
    );
    assert.ok(
      now.peak - before.rss < 64 * 1024,
      `peak resident memory ${now.peak} KiB (was ${before.rss} KiB)`,
    );
    dataOf(await send(service, 'GET', '/account/me', { token: live }), 'still serving');
  });

  test('keeps one connection for several calls, refusals included', async () => {
    const agent = new Agent({ keepAlive: true, maxSockets: 1 });
    try {
      const answers = [];
      for (const [method, path, options] of [
        ['GET', '/healthz', {}],
        ['GET', '/account/me', { token: live }],
        ['GET', '/account/nothing', {}],
        ['GET', '/account/sync/pull?since=0', { token: 'made-up' }],
        ['POST', '/account/sync/push', { token: live, body: { baseVer: 0, data: {} } }],
        ['GET', '/account/sync/pull?since=0', { token: live }],
      ]) {
        answers.push(await send(service, method, path, { ...options, agent }));
      }
      assert.deepEqual(
        answers.map((a) => a.status),
        [200, 200, 404, 401, 200, 200],
      );
      assert.equal(
        new Set(answers.map((a) => a.socket)).size,
        1,
        'every call went over the first connection',
      );
    } finally {
      agent.destroy();
    }
  });

  test('answers the health check', async () => {
    const answer = await send(service, 'GET', '/healthz');
    assert.deepEqual(dataOf(answer, 'healthz'), { ok: true });
  });
});

describe('CORS', () => {
  const preflight = (service, path, origin) =>
    send(service, 'OPTIONS', path, {
      headers: {
        Origin: origin,
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'authorization, content-type',
      },
    });
  const listed = (header) => (header ?? '').split(',').map((item) => item.trim().toLowerCase());

  test('with --origin, only that origin is allowed, with the headers the page sends', async () => {
    const service = await startTestService({ origins: ['kesto://app'] });
    try {
      const allowed = await preflight(service, '/account/sync/push', 'kesto://app');
      assert.ok([200, 204].includes(allowed.status), `preflight status ${allowed.status}`);
      assert.equal(allowed.headers['access-control-allow-origin'], 'kesto://app');
      assert.ok(listed(allowed.headers['access-control-allow-headers']).includes('authorization'));
      assert.ok(listed(allowed.headers['access-control-allow-headers']).includes('content-type'));
      assert.ok(listed(allowed.headers['access-control-allow-methods']).includes('post'));
      assert.ok(listed(allowed.headers.vary).includes('origin'), 'answers that depend on the origin say so');
      // A refusal must reach the page too, so it carries the header as well.
      const call = await send(service, 'GET', '/account/me', { headers: { Origin: 'kesto://app' } });
      assert.equal(call.status, 401);
      assert.equal(call.headers['access-control-allow-origin'], 'kesto://app');

      const foreign = await preflight(service, '/account/sync/push', 'https://elsewhere.example');
      assert.equal(foreign.headers['access-control-allow-origin'], undefined);
      const foreignCall = await send(service, 'GET', '/account/me', {
        headers: { Origin: 'https://elsewhere.example' },
      });
      assert.equal(foreignCall.headers['access-control-allow-origin'], undefined);
    } finally {
      await service.close();
    }
  });

  test('with --origin *, any origin may call', async () => {
    const service = await startTestService({ origins: ['*'] });
    try {
      const call = await send(service, 'GET', '/account/me', {
        headers: { Origin: 'https://elsewhere.example' },
      });
      assert.equal(call.headers['access-control-allow-origin'], '*');
    } finally {
      await service.close();
    }
  });
});

describe('sign-in and the account', () => {
  let service;
  before(async () => {
    service = await startTestService();
  });
  after(() => service?.close());

  const PHONE = '13912345678';
  const login = (phone, code, localAddress) =>
    send(service, 'POST', '/account/auth/sms/login', { body: { phone, code }, localAddress });

  test('a logged code signs in once; verdicts come as an inner envelope; logout ends the session', async () => {
    const address = freshAddress();
    assertRefusal(
      await send(service, 'POST', '/account/auth/sms/send', {
        body: { phone: '12345678901' },
        localAddress: address,
      }),
      400,
      'invalid_phone',
    );
    const sent = await send(service, 'POST', '/account/auth/sms/send', {
      body: { phone: PHONE },
      localAddress: address,
    });
    assert.deepEqual(dataOf(sent, 'send'), { sent: true });
    const code = await loggedCode(service, PHONE);
    assert.match(code, /^\d{6}$/);
    assertRefusal(
      await send(service, 'POST', '/account/auth/sms/send', {
        body: { phone: PHONE },
        localAddress: freshAddress(),
      }),
      429,
      'rate_limited',
      'a second code within 60 s',
    );
    assert.equal(service.codes.get(PHONE), code, 'the refused send logged no new code');

    const wrong = code === '000000' ? '111111' : '000000';
    for (const [phone, guess, error] of [
      [PHONE, wrong, 'invalid_code'],
      [PHONE, '12345', 'invalid_code'],
      [PHONE, undefined, 'invalid_code'],
      ['12345', code, 'invalid_phone'],
    ]) {
      assert.deepEqual(
        dataOf(await login(phone, guess, address)),
        { success: false, error },
        `login ${phone} ${guess}`,
      );
    }
    const verdict = dataOf(await login(PHONE, code, address));
    assert.equal(verdict.success, true);
    const { token, user } = verdict.data;
    assert.equal(typeof token, 'string');
    assert.ok(token.length >= 32, 'a token long enough not to be guessed');
    assert.deepEqual(Object.keys(user).sort(), ['centralUserId', 'email', 'id', 'nickname', 'phone']);
    assert.deepEqual(
      { phone: user.phone, email: user.email, nickname: user.nickname },
      { phone: PHONE, email: '', nickname: '' },
    );
    assert.deepEqual(
      dataOf(await login(PHONE, code, address)),
      { success: false, error: 'invalid_code' },
      'a code is single-use',
    );

    assert.deepEqual(dataOf(await send(service, 'GET', '/account/me', { token })), { user });
    const again = await signIn(service, PHONE);
    assert.equal(again.user.id, user.id, 'the same phone is the same user');
    assert.notEqual(again.token, token);

    assert.deepEqual(dataOf(await send(service, 'POST', '/account/logout', { token, body: {} })), {});
    assertRefusal(await send(service, 'GET', '/account/me', { token }), 401, 'unauthorized');
    assert.deepEqual(dataOf(await send(service, 'GET', '/account/me', { token: again.token })), { user });

    dataOf(await send(service, 'GET', '/account/sync/pull?since=0', { token: again.token }));
    // The request's log line may be written after its answer.
    for (
      let waited = 0;
      waited < 2000 && !service.requests().includes('GET /account/sync/pull');
      waited += 20
    ) {
      await sleep(20);
    }
    assert.ok(service.requests().includes('GET /account/sync/pull'), 'requests are logged by path');
    const log = service.lines.join('\n');
    assert.ok(!log.includes(token) && !log.includes(again.token), 'tokens are never logged');
    assert.ok(!log.includes('since='), 'query strings are not logged');
    const leaking = service.lines.filter((line) => line.startsWith('[kesto-sync]') && line.includes(code));
    assert.deepEqual(leaking, [], 'the code appears in its SMS line only');
  });

  test('display names follow the naming rules', async () => {
    const { token, user } = await signIn(service, '13500000001');
    const rename = (displayName) =>
      send(service, 'POST', '/account/me/display-name', { token, body: { displayName } });
    for (const [given, kept] of [
      ['  小明  ', '小明'],
      ['名'.repeat(32), '名'.repeat(32)],
      ['😀'.repeat(32), '😀'.repeat(32)],
      [` ${'a'.repeat(32)} `, 'a'.repeat(32)],
    ]) {
      assert.deepEqual(dataOf(await rename(given), given), { user: { ...user, nickname: kept } });
    }
    for (const [given, error] of [
      ['', '用户名不能为空'],
      ['   ', '用户名不能为空'],
      [undefined, '用户名不能为空'],
      [42, '用户名不能为空'],
      ['a\nb', '用户名不能包含控制字符'],
      [' \t小明', '用户名不能包含控制字符'],
      ['a\u007fb', '用户名不能包含控制字符'],
      ['a\u0085b', '用户名不能包含控制字符'],
      ['a\u2028b', '用户名不能包含控制字符'],
      ['名'.repeat(33), '用户名长度不能超过 32 个字符'],
      ['😀'.repeat(33), '用户名长度不能超过 32 个字符'],
    ]) {
      assertRefusal(await rename(given), 400, error, JSON.stringify(given));
    }
    const me = dataOf(await send(service, 'GET', '/account/me', { token }));
    assert.equal(me.user.nickname, 'a'.repeat(32), 'refused names changed nothing');
  });
});
