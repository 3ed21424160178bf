// Pushes may arrive gzip-compressed once the page has seen the service say it takes them.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { gzipSync } from 'node:zlib';
import { startTestService } from '../../testing.mjs';

describe('gzip-compressed pushes', () => {
  let service;
  let token;
  before(async () => {
    service = await startTestService({ args: ['--max-push-mb', '1'] });
    ({ token } = await service.signIn('13800138000'));
  });
  after(() => service?.close());

  const push = (body, coding) =>
    service.call('POST', '/account/sync/push', {
      token,
      body,
      headers: coding ? { 'Content-Encoding': coding } : {},
    });

  it('says it takes them, on every answer and to a page on another origin', async () => {
    const answer = await service.call('GET', '/healthz');
    assert.equal(answer.headers.get('accept-encoding'), 'gzip');
    assert.match(answer.headers.get('access-control-expose-headers'), /Accept-Encoding/);
    const preflight = await service.call('OPTIONS', '/account/sync/push', {
      headers: { Origin: 'http://127.0.0.1:4319', 'Access-Control-Request-Headers': 'content-encoding' },
    });
    assert.match(preflight.headers.get('access-control-allow-headers'), /Content-Encoding/);
  });

  it('stores a compressed push exactly as a plain one', async () => {
    const record = { id: 'c', updatedAt: 1, title: '压缩 ✓' };
    const body = JSON.stringify({ data: { conversations: [record] }, baseVer: 0 });
    assert.deepEqual((await push(gzipSync(body), 'gzip')).body.data, {
      stale: false,
      version: 1,
      applied: 1,
    });
    assert.deepEqual((await push(body)).body.data.applied, 0);
    const pulled = await service.call('GET', '/account/sync/pull?since=0', { token });
    assert.deepEqual(pulled.body.data.data.conversations, [record]);
  });

  it('applies the body limit to the inflated size and refuses what does not inflate', async () => {
    // 5 MB of one character compresses to a few kilobytes; the limit here is 1 MiB.
    const bomb = gzipSync(
      JSON.stringify({ data: { messages: [{ id: 'x', t: '0'.repeat(5e6) }] }, baseVer: 0 }),
    );
    assert.ok(bomb.length < 64 * 1024);
    const cases = [
      [bomb, 'gzip', 413, 'body_too_large'],
      [Buffer.from('not gzip at all'), 'gzip', 400, 'invalid_json'],
      [gzipSync('{"data":{},"baseVer":0}').subarray(0, 12), 'gzip', 400, 'invalid_json'],
      ['{"data":{},"baseVer":0}', 'br', 415, 'unsupported_media_type'],
    ];
    for (const [body, coding, status, error] of cases) {
      const answer = await push(body, coding);
      assert.deepEqual(
        [answer.status, answer.body?.error],
        [status, error],
        `${coding} ${String(body).slice(0, 20)}`,
      );
    }
    assert.equal((await service.call('GET', '/account/me', { token })).status, 200);
  });
});
