// @vitest-environment node
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { startTestService } from './testing.mjs';

const PHONE = '13800138000';
const OTHER_PHONE = '15900001111';
let services = [];
const folders = [];

async function start(options) {
  const service = await startTestService(options);
  services.push(service);
  return service;
}

afterEach(async () => {
  await Promise.all(services.map((s) => s.close()));
  services = [];
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

describe('sign-in and the account', () => {
  it('logs the code instead of sending it, answers sign-in verdicts as an inner envelope, and ends sessions', async () => {
    const service = await start();
    expect(await service.call('POST', '/account/auth/sms/send', { body: { phone: PHONE } })).toEqual({
      status: 200,
      body: { success: true, data: { sent: true } },
    });
    const code = service.codes.get(PHONE);
    expect(code).toMatch(/^\d{6}$/);
    expect((await service.call('POST', '/account/auth/sms/send', { body: { phone: PHONE } })).status).toBe(
      429,
    );

    const wrong = code === '000000' ? '111111' : '000000';
    expect(
      (await service.call('POST', '/account/auth/sms/login', { body: { phone: PHONE, code: wrong } })).body,
    ).toEqual({
      success: true,
      data: { success: false, error: 'invalid_code' },
    });
    const login = await service.call('POST', '/account/auth/sms/login', { body: { phone: PHONE, code } });
    const { token, user } = login.body.data.data;
    expect(user).toMatchObject({ phone: PHONE, nickname: '', email: '' });
    expect(user.centralUserId).toMatch(/^[0-9a-f-]{36}$/);
    // A code is good for one sign-in only.
    expect(
      (await service.call('POST', '/account/auth/sms/login', { body: { phone: PHONE, code } })).body.data,
    ).toEqual({
      success: false,
      error: 'invalid_code',
    });
    expect(service.lines.join('\n')).not.toContain(token);

    expect((await service.call('GET', '/account/me', { token })).body).toEqual({
      success: true,
      data: { user },
    });
    const renamed = await service.call('POST', '/account/me/display-name', {
      token,
      body: { displayName: '  小明  ' },
    });
    expect(renamed.body.data.user).toEqual({ ...user, nickname: '小明' });
    const refused = await service.call('POST', '/account/me/display-name', {
      token,
      body: { displayName: 'a\nb' },
    });
    expect(refused).toEqual({ status: 400, body: { success: false, error: '用户名不能包含控制字符' } });

    // The same phone signs in to the same user.
    const again = await service.signIn(PHONE);
    expect(again.user.id).toBe(user.id);
    await service.call('POST', '/account/logout', { token, body: {} });
    expect(await service.call('GET', '/account/me', { token })).toEqual({
      status: 401,
      body: { success: false, error: 'unauthorized' },
    });
    expect((await service.call('GET', '/account/me', { token: again.token })).status).toBe(200);
  });

  it('a wrong code five times spends the code', async () => {
    const service = await start();
    await service.call('POST', '/account/auth/sms/send', { body: { phone: PHONE } });
    const code = service.codes.get(PHONE);
    const wrong = code === '000000' ? '111111' : '000000';
    for (let i = 0; i < 5; i += 1) {
      await service.call('POST', '/account/auth/sms/login', { body: { phone: PHONE, code: wrong } });
    }
    const late = await service.call('POST', '/account/auth/sms/login', { body: { phone: PHONE, code } });
    expect(late.body.data).toEqual({ success: false, error: 'invalid_code' });
  });

  it('keeps users, sessions and libraries across a restart', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kesto-account-'));
    folders.push(folder);
    const dataFile = join(folder, 'account.sqlite');
    const first = await start({ dataFile });
    const { token, user } = await first.signIn(PHONE);
    await first.call('POST', '/account/sync/push', {
      token,
      body: { baseVer: 0, data: { conversations: [{ id: 'c1', title: '保留', updatedAt: 5 }] } },
    });
    await first.close();
    services = [];

    const second = await start({ dataFile });
    expect((await second.call('GET', '/account/me', { token })).body.data.user).toEqual(user);
    expect((await second.call('GET', '/account/sync/pull?since=0', { token })).body.data).toEqual({
      data: { conversations: [{ id: 'c1', title: '保留', updatedAt: 5 }] },
      version: 1,
    });
  });
});

describe('refusals', () => {
  it.each([
    ['malformed JSON', 'POST', '/account/auth/sms/send', { body: '{"phone":' }, 400, 'invalid_json'],
    ['a JSON array', 'POST', '/account/auth/sms/send', { body: '[1]' }, 400, 'invalid_body'],
    [
      'a text body',
      'POST',
      '/account/auth/sms/send',
      { body: 'phone', contentType: 'text/plain' },
      415,
      'unsupported_media_type',
    ],
    [
      'an oversized body',
      'POST',
      '/account/auth/sms/send',
      { body: { phone: 'x'.repeat(70_000) } },
      413,
      'body_too_large',
    ],
    [
      'a bad phone',
      'POST',
      '/account/auth/sms/send',
      { body: { phone: '12345678901' } },
      400,
      'invalid_phone',
    ],
    ['no token', 'GET', '/account/sync/pull?since=0', {}, 401, 'unauthorized'],
    ['a made-up token', 'GET', '/account/me', { token: 'x' }, 401, 'unauthorized'],
    ['an unknown path', 'GET', '/account/nothing', {}, 404, 'not_found'],
    ['a wrong method', 'GET', '/account/logout', {}, 405, 'method_not_allowed'],
  ])('%s', async (_name, method, path, options, status, error) => {
    const service = await start();
    expect(await service.call(method, path, options)).toEqual({ status, body: { success: false, error } });
  });

  it('refuses a push over its limit and malformed sync input', async () => {
    const service = await start({ maxPushBytes: 1000 });
    const { token } = await service.signIn(PHONE);
    const big = { baseVer: 0, data: { favorites: [{ id: 'f', content: 'x'.repeat(2000), updatedAt: 1 }] } };
    expect((await service.call('POST', '/account/sync/push', { token, body: big })).status).toBe(413);
    for (const [path, body, error] of [
      ['/account/sync/push', { baseVer: 0, data: [] }, 'invalid_payload'],
      ['/account/sync/push', { baseVer: 'x', data: {} }, 'invalid_base_version'],
      ['/account/sync/delete-conversations', { ids: [1] }, 'invalid_ids'],
    ]) {
      expect(await service.call('POST', path, { token, body })).toEqual({
        status: 400,
        body: { success: false, error },
      });
    }
    expect((await service.call('GET', '/account/sync/pull?since=abc', { token })).status).toBe(400);
  });
});

describe('the versioned library', () => {
  it('answers stale only for changes of another session, and pulls only what changed since', async () => {
    let now = 0;
    const service = await start({ now: () => now });
    const a = await service.signIn(PHONE);
    now += 61_000;
    const b = await service.signIn(PHONE);
    const push = (who, baseVer, data) =>
      service
        .call('POST', '/account/sync/push', { token: who.token, body: { baseVer, data } })
        .then((r) => r.body.data);
    const pull = (who, since) =>
      service.call('GET', `/account/sync/pull?since=${since}`, { token: who.token }).then((r) => r.body.data);

    expect(await push(a, 0, { favorites: [{ id: 'f1', title: 'A', updatedAt: 10 }] })).toEqual({
      stale: false,
      version: 1,
      applied: 1,
    });
    // Device A pushes again without pulling: its own change does not make it stale.
    expect(await push(a, 0, { favorites: [{ id: 'f1', title: 'A2', updatedAt: 20 }] })).toMatchObject({
      stale: false,
      version: 2,
    });
    // Device B has not seen A's changes.
    expect(await push(b, 0, { favorites: [{ id: 'f2', title: 'B', updatedAt: 5 }] })).toEqual({
      stale: true,
      version: 2,
      applied: 0,
    });
    const seen = await pull(b, 0);
    expect(seen).toEqual({ data: { favorites: [{ id: 'f1', title: 'A2', updatedAt: 20 }] }, version: 2 });
    expect(
      await push(b, 2, {
        favorites: [
          { id: 'f1', title: 'old', updatedAt: 15 },
          { id: 'f2', title: 'B', updatedAt: 5 },
        ],
      }),
    ).toEqual({
      stale: false,
      version: 3,
      applied: 1,
    });
    expect(await pull(a, 2)).toEqual({
      data: { favorites: [{ id: 'f2', title: 'B', updatedAt: 5 }] },
      version: 3,
    });
    // A caller claiming a version the store never reached gets everything.
    expect((await pull(a, 99)).data.favorites).toHaveLength(2);
  });

  it('never brings a deleted conversation back, but lets a newer favourite replace its deletion', async () => {
    const service = await start({ now: () => 500 });
    const { token } = await service.signIn(PHONE);
    const push = (baseVer, data) =>
      service.call('POST', '/account/sync/push', { token, body: { baseVer, data } }).then((r) => r.body.data);
    const pull = () =>
      service.call('GET', '/account/sync/pull?since=0', { token }).then((r) => r.body.data.data);

    await push(0, {
      conversations: [{ id: 'c1', title: 'T', updatedAt: 100 }],
      messages: [{ id: 'm1', conversationId: 'c1', content: 'hi', updatedAt: 100 }],
      parked: [{ id: 'p1', conversationId: 'c1', content: 'later', updatedAt: 100 }],
      favorites: [{ id: 'f1', title: 'F', updatedAt: 100 }],
    });
    expect(
      await service.call('POST', '/account/sync/delete-conversations', { token, body: { ids: ['c1'] } }),
    ).toEqual({
      status: 200,
      body: { success: true, data: { deleted: 1 } },
    });
    await push(0, {
      conversations: [{ id: 'c1', title: 'T again', updatedAt: 9000 }],
      messages: [{ id: 'm2', conversationId: 'c1', content: 'new', updatedAt: 9000 }],
      favorites: [{ id: 'f1', updatedAt: 150, deleted: true }],
    });
    let data = await pull();
    expect(data.conversations).toEqual([{ id: 'c1', updatedAt: 500, deleted: true }]);
    expect(data.messages).toEqual(
      expect.arrayContaining([
        { id: 'm1', updatedAt: 500, deleted: true },
        { id: 'm2', updatedAt: 9000, deleted: true },
      ]),
    );
    expect(data.parked).toEqual([{ id: 'p1', updatedAt: 500, deleted: true }]);
    expect(data.favorites).toEqual([{ id: 'f1', updatedAt: 150, deleted: true }]);

    await push(0, { favorites: [{ id: 'f1', title: 'older', updatedAt: 120 }] });
    expect((await pull()).favorites).toEqual([{ id: 'f1', updatedAt: 150, deleted: true }]);
    await push(0, { favorites: [{ id: 'f1', title: 'back', updatedAt: 200, deleted: false }] });
    data = await pull();
    expect(data.favorites).toEqual([{ id: 'f1', title: 'back', updatedAt: 200 }]);
  });

  it('stores odd ids and fields as data, never as SQL, and keeps each user apart', async () => {
    const service = await start();
    const a = await service.signIn(PHONE);
    const b = await service.signIn(OTHER_PHONE);
    const sneaky = "x'); DROP TABLE sync_records; --";
    await service.call('POST', '/account/sync/push', {
      token: a.token,
      body: {
        baseVer: 0,
        data: { favorites: [{ id: sneaky, title: sneaky, updatedAt: 1 }, { id: 7 }, 'text'] },
      },
    });
    const mine = await service.call('GET', '/account/sync/pull?since=0', { token: a.token });
    expect(mine.body.data.data).toEqual({ favorites: [{ id: sneaky, title: sneaky, updatedAt: 1 }] });
    const theirs = await service.call('GET', '/account/sync/pull?since=0', { token: b.token });
    expect(theirs.body.data).toEqual({ data: {}, version: 0 });
  });
});
