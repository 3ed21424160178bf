// Hostile clients: bodies built to hurt a parser or the database, code guessing, SMS flooding and
// connections that never finish. Each gets its refusal, and the service goes on serving others.
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { startTestService } from '../../testing.mjs';
import { assertRefusal, dataOf, freshAddress, loggedCode, send, signIn, sleep } from './support.mjs';

// One service for the bodies and the slow clients, with the sign-in budgets lifted; one with the
// binary's own budgets for guessing and flooding.
let service;
let token;
let budgeted;
before(async () => {
  [service, budgeted] = await Promise.all([startTestService(), startTestService({ budgets: 'default' })]);
  token = (await signIn(service, '13800000001')).token;
});
after(() => Promise.all([service?.close(), budgeted?.close()]));

const push = (body) => send(service, 'POST', '/account/sync/push', { token, body });
const pull = async (since) =>
  dataOf(await send(service, 'GET', `/account/sync/pull?since=${since}`, { token }), 'pull');
const versionNow = async () => (await pull(0)).version;

/** The service still answers, and nothing was written since `version`. */
async function stillServing(version, what) {
  dataOf(await send(service, 'GET', '/healthz'), `${what}: health check`);
  dataOf(await send(service, 'GET', '/account/me', { token }), `${what}: account`);
  assert.deepEqual(await pull(version), { data: {}, version }, `${what}: nothing written`);
}

/** A 400 whose code is one of `errors`; an invalid_record names the collection and the record. */
function assertBadInput(answer, errors, { collection, id } = {}, what = '') {
  assert.equal(answer.status, 400, `${what} status (body ${answer.text.slice(0, 200)})`);
  assert.equal(answer.body?.success, false, what);
  assert.ok(errors.includes(answer.body.error), `${what}: error ${answer.body.error}`);
  if (answer.body.error !== 'invalid_record') return;
  const { message } = answer.body;
  assert.equal(typeof message, 'string', `${what}: message`);
  assert.match(message, /[\u4e00-\u9fff]/, `${what}: a message for people`);
  if (collection)
    assert.ok(message.includes(collection), `${what}: "${message.slice(0, 120)}" names ${collection}`);
  if (id)
    assert.ok(message.includes(id.slice(0, 40)), `${what}: "${message.slice(0, 120)}" names the record`);
}

const record = (inner) => `{"baseVer":0,"data":{"favorites":[{"id":"deep","updatedAt":1,"v":${inner}}]}}`;
const nested = (depth) => `${'['.repeat(depth)}${']'.repeat(depth)}`;

describe('bodies', () => {
  test('nesting a million levels deep, or deeper than a record may go, is refused', async () => {
    const version = await versionNow();
    for (const [what, body, errors] of [
      ['a million arrays in a record', record(nested(1_000_000)), ['invalid_json', 'invalid_record']],
      [
        'a million objects in a record',
        record(`${'{"a":'.repeat(1_000_000)}1${'}'.repeat(1_000_000)}`),
        ['invalid_json', 'invalid_record'],
      ],
      ['a million arrays as the body', nested(1_000_000), ['invalid_json', 'invalid_body']],
      ['100 levels in a record', record(nested(100)), ['invalid_json', 'invalid_record']],
    ]) {
      assertBadInput(await push(body), errors, { collection: 'favorites', id: 'deep' }, what);
      await stillServing(version, what);
    }
    assert.deepEqual(dataOf(await push(record(nested(50)))), {
      stale: false,
      version: version + 1,
      applied: 1,
    });
  });

  test('text that is not UTF-8 is refused and nothing of it is written', async () => {
    const version = await versionNow();
    for (const [what, bytes] of [
      ['a stray byte', [0xff]],
      ['an overlong slash', [0xc0, 0xaf]],
      ['an encoded surrogate', [0xed, 0xa0, 0x80]],
      ['a cut-off character', [0xe4, 0xb8]],
      ['a code point past U+10FFFF', [0xf4, 0x90, 0x80, 0x80]],
    ]) {
      const body = Buffer.concat([
        Buffer.from(
          '{"baseVer":0,"data":{"favorites":[{"id":"ok","updatedAt":1},{"id":"bad","updatedAt":1,"title":"前',
        ),
        Buffer.from(bytes),
        Buffer.from('后"}]}}'),
      ]);
      assertBadInput(
        await push(body),
        ['invalid_json', 'invalid_record'],
        { collection: 'favorites', id: 'bad' },
        what,
      );
      await stillServing(version, what);
    }
  });

  test('a record with a bad id or over 1 MiB refuses the whole push, naming the record', async () => {
    const version = await versionNow();
    const good = { id: 'good', updatedAt: 1 };
    for (const [collection, bad, id] of [
      ['messages', { id: 'm'.repeat(10_000), conversationId: 'c', updatedAt: 1 }, 'm'.repeat(10_000)],
      ['favorites', { id: '', updatedAt: 1 }],
      ['parked', { id: `p${'q'.repeat(200)}`, conversationId: 'c', updatedAt: 1 }, `p${'q'.repeat(200)}`],
      ['conversations', { id: 7, updatedAt: 1 }],
      ['settings', { updatedAt: 1 }],
      ['fixedContents', { id: 'huge', content: 'x'.repeat(1_200_000), updatedAt: 1 }, 'huge'],
    ]) {
      const answer = await push({ baseVer: 0, data: { favorites: [good], [collection]: [good, bad] } });
      const what = `${collection} ${JSON.stringify(bad).slice(0, 60)}`;
      assertBadInput(answer, ['invalid_record'], { collection, id }, what);
      await stillServing(version, what);
    }
    const fine = await push({
      baseVer: 0,
      data: {
        settings: [{ id: 's'.repeat(200), updatedAt: 1 }],
        fixedContents: [{ id: 'large', content: 'x'.repeat(900_000), updatedAt: 1 }],
      },
    });
    assert.deepEqual(dataOf(fine), { stale: false, version: version + 1, applied: 2 });
  });

  test('a push whose last record of thousands is bad writes nothing', async () => {
    const version = await versionNow();
    const many = (n, make) => Array.from({ length: n }, (_, i) => make(i));
    const data = {
      conversations: many(1000, (i) => ({ id: `lc${i}`, title: `对话 ${i}`, updatedAt: 1 })),
      messages: many(3000, (i) => ({
        id: `lm${i}`,
        conversationId: `lc${i % 1000}`,
        content: '内容'.repeat(20),
        updatedAt: 1,
      })),
      favorites: [...many(999, (i) => ({ id: `lf${i}`, updatedAt: 1 })), { id: '', updatedAt: 1 }],
    };
    assertBadInput(
      await push({ baseVer: 0, data }),
      ['invalid_record'],
      { collection: 'favorites' },
      'last bad',
    );
    await stillServing(version, 'last bad');
  });
});

describe('guessing and flooding', () => {
  test('guessing a code never signs in: five wrong guesses void it, and guessing runs into a limit', async (t) => {
    const phone = '13900000001';
    const login = (code, localAddress) =>
      send(budgeted, 'POST', '/account/auth/sms/login', { body: { phone, code }, localAddress });
    dataOf(
      await send(budgeted, 'POST', '/account/auth/sms/send', {
        body: { phone },
        localAddress: freshAddress(),
      }),
    );
    const code = await loggedCode(budgeted, phone);
    const wrong = (n) => String((Number(code) + 1 + n) % 1_000_000).padStart(6, '0');
    for (let n = 0; n < 5; n += 1) {
      assert.deepEqual(
        dataOf(await login(wrong(n), freshAddress())),
        { success: false, error: 'invalid_code' },
        `guess ${n + 1}`,
      );
    }
    assert.deepEqual(
      dataOf(await login(code, freshAddress())),
      { success: false, error: 'invalid_code' },
      'the right code after five wrong ones',
    );

    // One client keeps guessing, the right code among its guesses now and then; once limited,
    // it stays limited for the next 100 guesses.
    let limited;
    for (let n = 0; n < 10_000 && (limited === undefined || n < limited + 100); n += 1) {
      const answer = await login(n % 10 === 0 ? code : wrong(5 + n), '127.0.1.1');
      if (limited !== undefined || answer.status === 429) {
        assertRefusal(answer, 429, 'rate_limited', `guess ${n}`);
        limited ??= n;
      } else {
        assert.deepEqual(
          dataOf(answer, `guess ${n}`),
          { success: false, error: 'invalid_code' },
          `guess ${n}`,
        );
      }
    }
    assert.ok(limited !== undefined, 'ten thousand guesses from one address were never limited');
    t.diagnostic(`guesses from one address limited after ${limited}`);
    // The person with the phone waits out the resend time; until then no new code.
    assertRefusal(
      await send(budgeted, 'POST', '/account/auth/sms/send', {
        body: { phone },
        localAddress: freshAddress(),
      }),
      429,
      'rate_limited',
    );
    dataOf(await send(budgeted, 'GET', '/healthz'), 'still serving');
  });

  test('SMS codes for many numbers from one address run into a limit; other addresses go on', async (t) => {
    let limited = 0;
    for (let n = 0; n < 1000 && !limited; n += 1) {
      const phone = `1590000${String(n).padStart(4, '0')}`;
      const answer = await send(budgeted, 'POST', '/account/auth/sms/send', {
        body: { phone },
        localAddress: '127.0.1.2',
      });
      if (answer.status === 429) {
        assertRefusal(answer, 429, 'rate_limited', `send ${n}`);
        limited = n + 1;
      } else {
        assert.deepEqual(dataOf(answer, `send ${n}`), { sent: true });
      }
    }
    assert.ok(limited, 'a thousand codes from one address were all sent');
    t.diagnostic(`codes from one address limited at send ${limited}`);
    const elsewhere = await send(budgeted, 'POST', '/account/auth/sms/send', {
      body: { phone: '15800000001' },
      localAddress: freshAddress(),
    });
    assert.deepEqual(dataOf(elsewhere), { sent: true });
    dataOf(await send(budgeted, 'GET', '/healthz'), 'still serving');
  });
});

test('connections that send their headers a byte a second are cut off, and others are served meanwhile', {
  timeout: 90_000,
}, async (t) => {
  const { port } = new URL(service.url);
  const started = Date.now();
  const head = Buffer.from(`GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ${'a'.repeat(200)}`);
  const slow = Array.from({ length: 20 }, () => {
    const socket = connect({ host: '127.0.0.1', port: Number(port), localAddress: '127.0.2.1' });
    const closed = new Promise((resolve) => socket.once('close', () => resolve(Date.now() - started)));
    socket.on('error', () => {});
    let sent = 0;
    const timer = setInterval(() => {
      if (socket.destroyed || sent >= head.length) return clearInterval(timer);
      socket.write(head.subarray(sent, sent + 1));
      sent += 1;
    }, 1000);
    return { socket, closed, timer };
  });
  try {
    let open = slow.length;
    for (const s of slow) s.closed.then(() => (open -= 1));
    while (open > 0 && Date.now() - started < 60_000) {
      const asked = Date.now();
      dataOf(await send(service, 'GET', '/healthz'), 'health check beside slow clients');
      dataOf(await send(service, 'GET', '/account/me', { token }), 'account beside slow clients');
      assert.ok(Date.now() - asked < 1000, `answers took ${Date.now() - asked} ms beside slow clients`);
      await sleep(2000);
    }
    assert.equal(open, 0, `${open} of ${slow.length} slow connections were still open after 60 s`);
    const times = await Promise.all(slow.map((s) => s.closed));
    t.diagnostic(`slow connections closed after ${Math.min(...times)}–${Math.max(...times)} ms`);
  } finally {
    for (const s of slow) {
      clearInterval(s.timer);
      s.socket.destroy();
    }
  }
});
