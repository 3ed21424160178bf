// Faults of the machine under the service: a kill -9 amid writes, a full disk, a stop while a push
// is in flight. Whatever was answered stays; nothing half-written appears; the database opens clean.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { startTestService } from '../../testing.mjs';
import { assertRefusal, dataOf, send, signIn, sleep } from './support.mjs';

/** A fresh folder for a database the test keeps across restarts. */
function scratch(t) {
  const folder = mkdtempSync(join(tmpdir(), 'kesto-sync-faults-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

/** SQLite's own verdict on the file, read while the service is stopped. */
function integrity(file) {
  try {
    return execFileSync('sqlite3', [file, 'PRAGMA integrity_check'], { encoding: 'utf8' }).trim();
  } catch (error) {
    if (error.code === 'ENOENT')
      throw new Error('the sqlite3 command-line program is needed (Debian package sqlite3)');
    throw error;
  }
}

const pushOf = (service, token, data, baseVer = 0) =>
  send(service, 'POST', '/account/sync/push', { token, body: { baseVer, data } });
const pulled = async (service, token, since = 0) =>
  dataOf(await send(service, 'GET', `/account/sync/pull?since=${since}`, { token }), 'pull');
const idsOf = (data, collection) => new Set((data[collection] ?? []).map((record) => record.id));

function assertIncreasing(versions, what) {
  versions.forEach((version, index) => {
    if (index > 0)
      assert.ok(version > versions[index - 1], `${what}: version ${version} after ${versions[index - 1]}`);
  });
}

test('a kill -9 amid a stream of pushes loses no answered push', { timeout: 60_000 }, async (t) => {
  const dataFile = join(scratch(t), 'account.sqlite');
  const service = await startTestService({ dataFile });
  t.after(() => service.close());
  const clients = await Promise.all(
    ['13800000001', '13800000002', '13800000003', '13800000004'].map((phone) => signIn(service, phone)),
  );
  const answered = clients.map(() => []);
  let killed = false;
  const loops = clients.map(async ({ token }, k) => {
    for (let i = 0; !killed && i < 1_000_000; i += 1) {
      const ids = [`k${k}-${i}-a`, `k${k}-${i}-b`];
      let answer;
      try {
        answer = await pushOf(service, token, {
          favorites: ids.map((id) => ({ id, title: `收藏 ${id}`, updatedAt: i + 1 })),
        });
      } catch {
        return; // the connection died with the process
      }
      if (answer.status === 200) answered[k].push({ version: answer.body.data.version, ids });
    }
  });
  await sleep(1500);
  killed = true;
  assert.equal((await service.kill('SIGKILL')).signal, 'SIGKILL');
  await Promise.all(loops);
  assert.ok(
    answered.every((list) => list.length > 0),
    'every client had pushes answered before the kill',
  );
  t.diagnostic(`pushes answered before the kill: ${answered.map((list) => list.length).join(', ')}`);

  await service.restart();
  for (const [k, { token }] of clients.entries()) {
    const versions = answered[k].map((a) => a.version);
    assertIncreasing(versions, `client ${k}`);
    const { data, version } = await pulled(service, token);
    const kept = idsOf(data, 'favorites');
    const lost = answered[k].flatMap((a) => a.ids).filter((id) => !kept.has(id));
    assert.deepEqual(lost, [], `client ${k}: answered records missing after the restart`);
    assert.ok(version >= Math.max(...versions), `client ${k}: version ${version} went back`);
    const next = dataOf(await pushOf(service, token, { favorites: [{ id: 'after', updatedAt: 1 }] }));
    assert.ok(
      next.version > Math.max(...versions),
      `client ${k}: version ${next.version} repeats one answered before the kill`,
    );
  }
  await service.close();
  assert.equal(integrity(dataFile), 'ok');
});

const WORDS = [
  '提示词',
  '工作台',
  'prompt',
  '本地优先',
  'sync',
  '对话',
  '草稿',
  'Markdown',
  '收藏',
  '模型',
  'context',
  '润色',
  '版本',
  'token',
  '段落',
];
const COUNTS = { conversations: 20_000, messages: 160_000, parked: 20_000, favorites: 20_000 };

/** 220,000 records, about 89 MB, the same every run: a large library arriving in one push. */
function largeLibrary() {
  let seed = 12345;
  const next = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed;
  };
  let words = '';
  while (words.length < 50_000) words += `${WORDS[next() % WORDS.length]}${next() % 3 ? ' ' : '，'}`;
  const text = (i, n) => {
    const start = (i * 7919) % (words.length - n);
    return words.slice(start, start + n);
  };
  const t0 = 1_700_000_000_000;
  const makers = {
    conversations: (i) =>
      `{"id":"bc${i}","title":"${text(i, 24)}","createdAt":${t0 + i},"updatedAt":${t0 + i}}`,
    messages: (i) =>
      `{"id":"bm${i}","conversationId":"bc${i % 20_000}","role":"${i % 2 ? 'assistant' : 'user'}","content":"${text(i, 170)}","createdAt":${t0 + i},"updatedAt":${t0 + i}}`,
    parked: (i) =>
      `{"id":"bp${i}","conversationId":"bc${i}","content":"${text(i + 7, 170)}","updatedAt":${t0 + i}}`,
    favorites: (i) =>
      `{"id":"bf${i}","title":"${text(i + 3, 20)}","content":"${text(i + 11, 170)}","updatedAt":${t0 + i}}`,
  };
  const lists = Object.entries(COUNTS).map(
    ([name, count]) => `"${name}":[${Array.from({ length: count }, (_, i) => makers[name](i)).join(',')}]`,
  );
  return {
    body: Buffer.from(`{"baseVer":0,"data":{${lists.join(',')}}}`),
    sample: (name, i) => JSON.parse(makers[name](i)),
  };
}

/**
 * Pushes `body` on a connection of its own and kills the service with SIGKILL once `due` says so
 * (it is asked every 5 ms with whether the upload is done and the answer's status, if any).
 */
async function pushAndKill(service, token, body, due) {
  let status;
  let uploaded = false;
  const call = httpRequest(
    {
      host: '127.0.0.1',
      port: new URL(service.url).port,
      path: '/account/sync/push',
      method: 'POST',
      agent: false,
      headers: {
        Authorization: `Bearer ${token}`,
        'Content-Type': 'application/json',
        'Content-Length': body.length,
      },
    },
    (response) => {
      status = response.statusCode;
      response.resume();
    },
  );
  call.on('error', () => {});
  call.end(body, () => {
    uploaded = true;
  });
  let why;
  for (let waited = 0; waited < 80_000 && !why; waited += 5) {
    await sleep(5);
    why = due(uploaded, status);
  }
  await service.kill('SIGKILL');
  return { status, why: why ?? 'gave up waiting' };
}

const sizeOf = (file) => statSync(file, { throwIfNoEntry: false })?.size ?? 0;

test('a kill -9 amid a push of 220,000 records leaves all of it or none', { timeout: 110_000 }, async (t) => {
  const dataFile = join(scratch(t), 'account.sqlite');
  const service = await startTestService({ dataFile });
  t.after(() => service.close());
  const { token } = await signIn(service, '13800000005');
  const { body, sample } = largeLibrary();
  const none = Object.fromEntries(Object.keys(COUNTS).map((name) => [name, 0]));

  /** Restarts, and answers whether the push is there in whole (true) or not at all (false). */
  async function whole(what) {
    await service.restart();
    dataOf(await send(service, 'GET', '/healthz'), `${what}: health check`);
    const { data, version } = await pulled(service, token);
    const counts = Object.fromEntries(Object.keys(COUNTS).map((name) => [name, data[name]?.length ?? 0]));
    t.diagnostic(`${what}: after the restart version ${version}, ${JSON.stringify(counts)}`);
    if (version === 0) {
      assert.deepEqual(counts, none, `${what}: nothing, with version 0`);
      return false;
    }
    assert.equal(version, 1, what);
    assert.deepEqual(counts, COUNTS, `${what}: all of it, with version 1`);
    for (const name of Object.keys(COUNTS)) {
      const byId = new Map(data[name].map((record) => [record.id, record]));
      for (const i of [0, 1, COUNTS[name] - 1]) {
        const expected = sample(name, i);
        assert.deepEqual(byId.get(expected.id), expected, `${what}: ${name} ${expected.id}`);
      }
    }
    return true;
  }

  // First while the write-ahead log grows, that is while the transaction is being written.
  const wal = `${dataFile}-wal`;
  const walBefore = sizeOf(wal);
  let uploadedAt;
  const writing = await pushAndKill(service, token, body, (uploaded, status) => {
    if (status !== undefined) return `after the answer ${status}`;
    if (sizeOf(wal) - walBefore > 8 * 1024 * 1024) return 'while the write-ahead log grew';
    uploadedAt ??= uploaded ? Date.now() : undefined;
    if (uploadedAt && Date.now() - uploadedAt > 30_000) return '30 s after the upload';
  });
  t.diagnostic(`first kill: ${writing.why}`);
  const first = await whole('first kill');
  if (writing.status === 200) assert.ok(first, 'answered 200, then gone');

  // Then, if it is not there yet, once it is committed: while the database file grows (the log
  // being copied into it) or the answer arrives.
  if (!first) {
    const fileBefore = sizeOf(dataFile);
    const copying = await pushAndKill(service, token, body, (_uploaded, status) => {
      if (status !== undefined) return `after the answer ${status}`;
      if (sizeOf(dataFile) - fileBefore > 8 * 1024 * 1024) return 'while the database file grew';
    });
    t.diagnostic(`second kill: ${copying.why}`);
    assert.ok(await whole('second kill'), `killed ${copying.why}, and the push is gone`);
  }
  await service.close();
  assert.equal(integrity(dataFile), 'ok');
});

test('a full disk refuses writes with 503, keeps reads, and loses no answered push', {
  timeout: 100_000,
}, async (t) => {
  const folder = scratch(t);
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=16m', 'tmpfs', folder], { stdio: 'pipe' });
  } catch (error) {
    t.skip(`a small tmpfs cannot be mounted here: ${String(error.stderr || error.message).trim()}`);
    return;
  }
  const dataFile = join(folder, 'account.sqlite');
  let service;
  try {
    service = await startTestService({ dataFile });
    const { token, user } = await signIn(service, '13800000006');
    const answered = new Set();
    const versions = [];
    let refused = 0;
    const pushBatch = async (i) => {
      const ids = Array.from({ length: 16 }, (_, j) => `full-${i}-${j}`);
      const answer = await pushOf(service, token, {
        favorites: ids.map((id) => ({ id, content: `${id} `.repeat(200), updatedAt: 1 })),
      });
      if (answer.status === 200) {
        for (const id of ids) answered.add(id);
        versions.push(answer.body.data.version);
      }
      return answer;
    };
    for (let i = 0; i < 3000 && refused < 5; i += 1) {
      const answer = await pushBatch(i);
      if (answer.status === 200) continue;
      refused += 1;
      assertRefusal(answer, 503, 'service_unavailable', `push ${i} on a full disk`);
      assert.deepEqual(dataOf(await send(service, 'GET', '/account/me', { token }), 'account while full'), {
        user,
      });
      const { data, version } = await pulled(service, token);
      assert.equal(version, versions.at(-1), 'the version while full');
      assert.deepEqual(
        [...idsOf(data, 'favorites')].sort(),
        [...answered].sort(),
        'exactly the answered pushes while full',
      );
    }
    assert.ok(refused > 0, 'the disk never filled');
    t.diagnostic(`${versions.length} pushes answered before the disk filled`);
    assert.ok(versions.length > 0, 'nothing was written before the disk filled');
    assertIncreasing(versions, 'versions while filling');

    execFileSync('mount', ['-o', 'remount,size=64m', folder]);
    const afterFreeing = await pushBatch('freed');
    dataOf(afterFreeing, 'a push once there is room again');
    assertIncreasing(versions, 'versions after freeing space');

    await service.restart();
    assert.deepEqual(dataOf(await send(service, 'GET', '/account/me', { token }), 'account after restart'), {
      user,
    });
    const { data, version } = await pulled(service, token);
    assert.equal(version, versions.at(-1));
    assert.deepEqual(
      [...idsOf(data, 'favorites')].sort(),
      [...answered].sort(),
      'exactly the answered pushes after restart',
    );
    await service.close();
    assert.equal(integrity(dataFile), 'ok');
  } finally {
    await service?.close();
    try {
      execFileSync('umount', [folder], { stdio: 'pipe' });
    } catch {
      execFileSync('umount', ['-l', folder], { stdio: 'pipe' });
    }
  }
});

test('SIGTERM while a push is in flight: the push is answered and the process exits 0', {
  timeout: 60_000,
}, async (t) => {
  const dataFile = join(scratch(t), 'account.sqlite');
  const service = await startTestService({ dataFile });
  t.after(() => service.close());
  const { token } = await signIn(service, '13800000007');
  // An idle keep-alive connection must not hold the stop up.
  assert.equal((await service.call('GET', '/healthz')).status, 200);

  const count = 20_000;
  const favorites = Array.from({ length: count }, (_, i) => ({
    id: `term-${i}`,
    content: `内容 ${i} `.repeat(20),
    updatedAt: 1,
  }));
  const body = Buffer.from(JSON.stringify({ baseVer: 0, data: { favorites } }));
  const { port } = new URL(service.url);
  const socket = connect({ host: '127.0.0.1', port: Number(port) });
  let received = '';
  const answered = new Promise((resolve, reject) => {
    socket.on('data', (data) => {
      received += data.toString('utf8');
      const end = received.indexOf('\r\n\r\n');
      const length = Number(/content-length:\s*(\d+)/i.exec(received)?.[1]);
      if (end >= 0 && Buffer.byteLength(received.slice(end + 4)) >= length) resolve(received);
    });
    socket.on('error', reject);
    socket.on('close', () => reject(new Error(`closed without a full answer: ${received.slice(0, 200)}`)));
  });
  socket.write(
    `POST /account/sync/push HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ${token}\r\nContent-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n`,
  );
  const half = Math.floor(body.length / 2);
  socket.write(body.subarray(0, half));
  await sleep(300);
  const exited = service.kill('SIGTERM');
  await sleep(300);

  // A new call is not served any more.
  const late = await Promise.race([
    send(service, 'GET', '/healthz').then(
      (answer) => `answered ${answer.status}`,
      (error) => `refused (${error.code})`,
    ),
    sleep(1000).then(() => 'no answer'),
  ]);
  assert.ok(!late.startsWith('answered'), `a call after SIGTERM was ${late}`);
  t.diagnostic(`a call after SIGTERM: ${late}`);

  socket.write(body.subarray(half));
  const text = await answered;
  assert.match(text, /^HTTP\/1\.1 200 /);
  assert.deepEqual(JSON.parse(text.slice(text.indexOf('\r\n\r\n') + 4)), {
    success: true,
    data: { stale: false, version: 1, applied: count },
  });
  const ended = await Promise.race([exited, sleep(10_000).then(() => 'still running 10 s after SIGTERM')]);
  assert.deepEqual(ended, { code: 0, signal: null });

  await service.restart();
  const { data, version } = await pulled(service, token);
  assert.equal(version, 1);
  assert.equal(idsOf(data, 'favorites').size, count);
});
