// Two kesto-sync instances on one PostgreSQL database, as a deployment behind a load balancer runs
// them: devices sync through either, converge on one library, lose no answered push, and ride out
// the death of an instance and an outage of the database.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import fc from 'fast-check';
import { startTestService } from '../../testing.mjs';
import { dataOf, send, signIn, sleep, testPostgres } from './support.mjs';

const pg = testPostgres();
const skip = pg.skip ? `PostgreSQL is not available: ${pg.skip}` : false;
after(() => pg.close?.());

const COLLECTIONS = ['conversations', 'messages', 'parked', 'favorites'];
/** A deletion in these is final: a live copy arriving later does not bring the record back. */
const BLOCKING = new Set(['conversations', 'messages', 'parked']);
const OWNED = new Set(['messages', 'parked']);
const marker = (id, updatedAt) => ({ id, updatedAt, deleted: true });

/**
 * The record to keep when `incoming` meets `stored` (either may be absent), by the sync rules the
 * page and the service share: the newer updatedAt wins, a deletion of a blocking record is final
 * and beats any live copy. Answers undefined when the stored copy stays.
 */
function merged(collection, stored, incoming) {
  const blocking = BLOCKING.has(collection);
  if (incoming.deleted) {
    const replaces = !stored
      ? true
      : stored.deleted
        ? incoming.updatedAt > stored.updatedAt
        : blocking || incoming.updatedAt >= stored.updatedAt;
    return replaces ? marker(incoming.id, incoming.updatedAt) : undefined;
  }
  if (stored?.deleted && blocking) return undefined;
  if (stored && incoming.updatedAt <= stored.updatedAt) return undefined;
  return incoming;
}

const pushOf = (service, token, data, baseVer) =>
  send(service, 'POST', '/account/sync/push', { token, body: { baseVer, data } });
const pullOf = (service, token, since) =>
  send(service, 'GET', `/account/sync/pull?since=${since}`, { token });

// ---------------------------------------------------------------------------------------------
// Devices that behave as the page does.

let clock = 0;
const tick = () => {
  clock += 1;
  return clock;
};

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

class Device {
  constructor(user, name, token, service) {
    Object.assign(this, { user, name, token, service });
    this.library = Object.fromEntries(COLLECTIONS.map((c) => [c, new Map()]));
    this.version = 0;
    /** Every version an answer told this device, in order. */
    this.seen = [];
    /** Own edits not yet in an applied push. */
    this.pending = [];
  }

  live(collection) {
    return [...this.library[collection].values()].filter((record) => !record.deleted);
  }

  /** Makes a local edit, logged with the user's edits. */
  edit(collection, record) {
    this.library[collection].set(record.id, record);
    this.user.edits.push({ collection, record });
    this.pending.push({ collection, record });
  }

  /** One to three random edits or deletions. */
  act(rand) {
    const pick = (list) => list[Math.floor(rand() * list.length)];
    for (let n = 1 + Math.floor(rand() * 3); n > 0; n -= 1) {
      const conversations = this.live('conversations');
      const roll = rand();
      const fresh = () => `${this.name}-${tick()}`;
      if (roll < 0.15 || conversations.length === 0) {
        this.edit('conversations', { id: fresh(), title: `对话 ${clock}`, updatedAt: tick() });
      } else if (roll < 0.45) {
        const collection = rand() < 0.75 ? 'messages' : 'parked';
        const mine = this.live(collection);
        const old = mine.length > 0 && rand() < 0.4 ? pick(mine) : undefined;
        const conversationId = old?.conversationId ?? pick(conversations).id;
        this.edit(collection, {
          id: old?.id ?? fresh(),
          conversationId,
          text: `内容 ${clock}`,
          updatedAt: tick(),
        });
      } else if (roll < 0.6) {
        const favorites = this.live('favorites');
        const old = favorites.length > 0 && rand() < 0.5 ? pick(favorites) : undefined;
        this.edit('favorites', { id: old?.id ?? fresh(), title: `收藏 ${clock}`, updatedAt: tick() });
      } else if (roll < 0.7) {
        const old = pick(conversations);
        this.edit('conversations', { ...old, title: `改名 ${clock}`, updatedAt: tick() });
      } else if (roll < 0.78) {
        // Deleting a conversation deletes its messages and drafts with it.
        const gone = pick(conversations);
        const at = tick();
        this.edit('conversations', marker(gone.id, at));
        for (const collection of OWNED)
          for (const item of this.live(collection))
            if (item.conversationId === gone.id) this.edit(collection, marker(item.id, at));
      } else {
        const collection = pick(['messages', 'parked', 'favorites']);
        const mine = this.live(collection);
        if (mine.length > 0) this.edit(collection, marker(pick(mine).id, tick()));
      }
    }
  }

  /** Merges pulled records, then deletes what belongs to a deleted conversation. */
  take(data) {
    for (const collection of COLLECTIONS) {
      for (const record of data[collection] ?? []) {
        const kept = merged(collection, this.library[collection].get(record.id), record);
        if (kept) this.library[collection].set(record.id, kept);
      }
    }
    for (const collection of OWNED) {
      for (const item of this.live(collection)) {
        const owner = this.library.conversations.get(item.conversationId);
        if (owner?.deleted)
          this.library[collection].set(item.id, marker(item.id, Math.max(owner.updatedAt, item.updatedAt)));
      }
    }
  }

  note(version, what) {
    this.seen.push({ version, what });
    this.version = version;
  }

  async pull() {
    const answer = dataOf(await pullOf(this.service, this.token, this.version), `${this.name} pull`);
    this.take(answer.data);
    this.note(answer.version, 'pull');
  }

  /** Pushes the whole library; on stale, pulls, merges and pushes again. Answers what it applied. */
  async push() {
    const data = Object.fromEntries(COLLECTIONS.map((c) => [c, [...this.library[c].values()]]));
    for (let attempt = 1; attempt <= 40; attempt += 1) {
      const sent = this.pending.length;
      const answer = dataOf(await pushOf(this.service, this.token, data, this.version), `${this.name} push`);
      if (!answer.stale) {
        this.note(answer.version, answer.applied > 0 ? 'write' : 'push');
        if (answer.applied > 0) this.user.writes.push({ device: this.name, version: answer.version });
        this.user.answered.push(...this.pending.splice(0, sent));
        return answer.applied;
      }
      await this.pull();
      for (const c of COLLECTIONS) data[c] = [...this.library[c].values()];
    }
    throw new Error(`${this.name}: still stale after 40 pulls`);
  }
}

/** The library a user's edits add up to: the newest edit of each record, deletions final. */
function expectedLibrary(edits) {
  const library = Object.fromEntries(COLLECTIONS.map((c) => [c, new Map()]));
  for (const { collection, record } of edits) {
    const kept = merged(collection, library[collection].get(record.id), record);
    if (kept) library[collection].set(record.id, kept);
  }
  for (const collection of OWNED) {
    for (const item of library[collection].values()) {
      if (!item.deleted && library.conversations.get(item.conversationId)?.deleted)
        library[collection].set(item.id, { deleted: true });
    }
  }
  return library;
}

const liveOf = (library) =>
  Object.fromEntries(
    COLLECTIONS.map((c) => [
      c,
      Object.fromEntries([...library[c]].filter(([, r]) => !r.deleted).sort(([a], [b]) => (a < b ? -1 : 1))),
    ]),
  );
const deletedOf = (library) =>
  Object.fromEntries(
    COLLECTIONS.map((c) => [
      c,
      [...library[c]]
        .filter(([, r]) => r.deleted)
        .map(([id]) => id)
        .sort(),
    ]),
  );
const whole = (library) =>
  Object.fromEntries(
    COLLECTIONS.map((c) => [c, Object.fromEntries([...library[c]].sort(([a], [b]) => (a < b ? -1 : 1)))]),
  );

test('20 devices of 5 users on two instances converge on the union of their edits', {
  skip,
  timeout: 110_000,
}, async (t) => {
  const database = pg.database('devices');
  const instances = [];
  t.after(() => Promise.all(instances.map((service) => service.close())));
  for (let i = 0; i < 2; i += 1) instances.push(await startTestService({ args: ['--database', database] }));

  const users = [];
  const devices = [];
  for (let u = 0; u < 5; u += 1) {
    const user = { phone: `1390000${String(u).padStart(4, '0')}`, edits: [], writes: [], answered: [] };
    users.push(user);
    for (let s = 0; s < 4; s += 1) {
      // Signed in through one instance, syncing through the other for half of them.
      const { token } = await signIn(instances[s % 2], user.phone);
      for (const service of instances) dataOf(await send(service, 'GET', '/account/me', { token }), 'me');
      devices.push(new Device(user, `u${u}d${s}`, token, instances[(s + u) % 2]));
    }
  }

  const until = Date.now() + 20_000;
  let stalePulls = 0;
  await Promise.all(
    devices.map(async (device, d) => {
      const rand = random(1000 + d);
      for (let round = 0; round < 10_000 && Date.now() < until; round += 1) {
        device.act(rand);
        const before = device.seen.length;
        await device.push();
        stalePulls += device.seen.length - before - 1;
        if (rand() < 0.3) await device.pull();
        await sleep(10 + rand() * 40);
      }
    }),
  );

  // Every device syncs until a whole round changes nothing, then pulls once more.
  for (let round = 1; ; round += 1) {
    let applied = 0;
    for (const device of devices) {
      await device.pull();
      applied += await device.push();
    }
    if (applied === 0) break;
    assert.ok(round < 6, 'the devices still change the library after 5 rounds of syncing');
  }
  for (const device of devices) await device.pull();

  for (const user of users) {
    const mine = devices.filter((device) => device.user === user);
    t.diagnostic(
      `${user.phone}: ${user.edits.length} edits, ${user.writes.length} writing pushes, version ${mine[0].version}`,
    );
    // The same library on every device, and on the server as a fresh device would pull it.
    for (const device of mine.slice(1))
      assert.deepEqual(
        whole(device.library),
        whole(mine[0].library),
        `${device.name} and ${mine[0].name} differ`,
      );
    const fresh = new Device(user, 'fresh', mine[0].token, instances[1]);
    fresh.take(dataOf(await pullOf(instances[1], mine[0].token, 0), 'full pull').data);
    assert.deepEqual(liveOf(fresh.library), liveOf(mine[0].library), 'the server holds the devices’ library');

    // That library is the newest-wins union of every edit; nothing deleted came back.
    const expected = expectedLibrary(user.edits);
    assert.deepEqual(liveOf(mine[0].library), liveOf(expected), `${user.phone}: live records`);
    assert.deepEqual(deletedOf(mine[0].library), deletedOf(expected), `${user.phone}: deleted records`);

    // Versions: each device's only go up; a version written to is written by one push only.
    for (const device of mine) {
      device.seen.forEach(({ version, what }, i) => {
        if (i === 0) return;
        const previous = device.seen[i - 1].version;
        if (what === 'write')
          assert.ok(version > previous, `${device.name}: write at ${version} after ${previous}`);
        else assert.ok(version >= previous, `${device.name}: ${what} at ${version} after ${previous}`);
      });
    }
    const written = user.writes.map((write) => write.version);
    assert.equal(new Set(written).size, written.length, `${user.phone}: two pushes were given one version`);

    // Every record an answered push carried is there, or something newer replaced it.
    for (const { collection, record } of user.answered) {
      const now = mine[0].library[collection].get(record.id);
      assert.ok(now, `${collection} ${record.id}: lost`);
      if (now.deleted && BLOCKING.has(collection)) continue;
      assert.ok(
        now.updatedAt > record.updatedAt ||
          (now.updatedAt === record.updatedAt && !!now.deleted === !!record.deleted),
        `${collection} ${record.id}: ${JSON.stringify(record)} answered, now ${JSON.stringify(now)}`,
      );
    }
  }
  t.diagnostic(`pulls after a stale push: ${stalePulls}`);
});

// ---------------------------------------------------------------------------------------------
// Random operation sequences against a model of the service's sync rules.

/** The service's sync rules for one user, with a version per write and the session that wrote it. */
class ModelService {
  rows = new Map();
  version = 0;
  writers = [null];

  key = (collection, id) => `${collection}\u0000${id}`;

  write(writer, state, collection, id, conversationId, record) {
    if (state.version === undefined) {
      this.version += 1;
      this.writers.push(writer);
      state.version = this.version;
    }
    this.rows.set(this.key(collection, id), { collection, conversationId, record, ver: state.version });
    state.written += 1;
  }

  push(writer, data, baseVer) {
    if (this.writers.slice(baseVer + 1).some((other) => other !== writer))
      return { stale: true, version: this.version, applied: 0 };
    const state = { written: 0 };
    for (const collection of COLLECTIONS) {
      for (const raw of data[collection] ?? []) {
        const stored = this.rows.get(this.key(collection, raw.id));
        const owner = OWNED.has(collection) ? raw.conversationId : undefined;
        const gone = owner && this.rows.get(this.key('conversations', owner))?.record;
        if (!raw.deleted && gone?.deleted && !(stored?.record.deleted && BLOCKING.has(collection))) {
          // A message of a deleted conversation is kept deleted.
          if (!stored)
            this.write(
              writer,
              state,
              collection,
              raw.id,
              owner,
              marker(raw.id, Math.max(raw.updatedAt, gone.updatedAt)),
            );
          continue;
        }
        const kept = merged(collection, stored?.record, raw);
        const conversationId = raw.deleted ? (stored?.conversationId ?? null) : (owner ?? null);
        if (kept) this.write(writer, state, collection, raw.id, conversationId, kept);
      }
    }
    return { stale: false, version: this.version, applied: state.written };
  }

  deleteConversations(writer, ids) {
    const state = { written: 0 };
    for (const id of new Set(ids)) {
      const stored = this.rows.get(this.key('conversations', id));
      if (stored?.record.deleted) continue;
      this.write(writer, state, 'conversations', id, null, marker(id, NOW));
      for (const row of [...this.rows.values()]) {
        if (OWNED.has(row.collection) && row.conversationId === id && !row.record.deleted)
          this.write(writer, state, row.collection, row.record.id, id, marker(row.record.id, NOW));
      }
    }
    return { deleted: new Set(ids).size };
  }

  pull(since) {
    const from = since <= this.version ? since : 0;
    const data = Object.fromEntries(COLLECTIONS.map((c) => [c, []]));
    for (const row of this.rows.values()) if (row.ver > from) data[row.collection].push(row.record);
    return { data: sorted(data), version: this.version };
  }
}

/**
 * Deletion times the service takes from its own clock are far above the times the test sends;
 * the model stands for them with NOW and answers compare them as 'now'.
 */
const NOW = 1e15;
const sorted = (data) =>
  Object.fromEntries(
    COLLECTIONS.map((c) => [
      c,
      (data[c] ?? [])
        .map((r) => (r.updatedAt > 1e12 ? { ...r, updatedAt: 'now' } : r))
        .sort((a, b) => (a.id < b.id ? -1 : 1)),
    ]),
  );

const IDS = {
  conversations: ['c1', 'c2', 'c3'],
  messages: ['m1', 'm2', 'm3', 'm4'],
  parked: ['p1', 'p2'],
  favorites: ['f1', 'f2', 'f3'],
};
const recordArb = fc.constantFrom(...COLLECTIONS).chain((collection) =>
  fc.record({
    collection: fc.constant(collection),
    id: fc.constantFrom(...IDS[collection]),
    conversationId: fc.constantFrom(...IDS.conversations),
    updatedAt: fc.integer({ min: 1, max: 30 }),
    deleted: fc.boolean(),
  }),
);
const deviceArb = fc.integer({ min: 0, max: 2 });
const operationArb = fc.oneof(
  {
    weight: 5,
    arbitrary: fc.record({
      op: fc.constant('push'),
      device: deviceArb,
      records: fc.uniqueArray(recordArb, { maxLength: 5, selector: (r) => `${r.collection}/${r.id}` }),
    }),
  },
  { weight: 3, arbitrary: fc.record({ op: fc.constant('pull'), device: deviceArb }) },
  {
    weight: 1,
    arbitrary: fc.record({
      op: fc.constant('delete'),
      device: deviceArb,
      ids: fc.subarray(IDS.conversations, { minLength: 1 }),
    }),
  },
);

function bodyOf({ collection, id, conversationId, updatedAt, deleted }) {
  if (deleted) return marker(id, updatedAt);
  return OWNED.has(collection)
    ? { id, conversationId, text: `${collection} ${id} @${updatedAt}`, updatedAt }
    : { id, title: `${collection} ${id} @${updatedAt}`, updatedAt };
}

test('random pushes, pulls and deletions from three devices on two instances follow the sync rules', {
  skip,
  timeout: 100_000,
}, async (t) => {
  const database = pg.database('model');
  const instances = [];
  t.after(() => Promise.all(instances.map((service) => service.close())));
  for (let i = 0; i < 2; i += 1) instances.push(await startTestService({ args: ['--database', database] }));
  let phones = 0;

  const property = fc.asyncProperty(
    fc.array(operationArb, { minLength: 1, maxLength: 20 }),
    async (operations) => {
      phones += 1;
      const phone = `1371${String(phones).padStart(7, '0')}`;
      // Device k signs in through one instance and calls through the other.
      const devices = [];
      for (let k = 0; k < 3; k += 1) {
        const { token } = await signIn(instances[k % 2], phone);
        devices.push({ token, service: instances[(k + 1) % 2], version: 0, writer: `d${k}` });
      }
      const model = new ModelService();
      for (const [step, operation] of operations.entries()) {
        const device = devices[operation.device];
        const where = `step ${step} (${operation.op} by d${operation.device})`;
        if (operation.op === 'push') {
          const data = {};
          for (const record of operation.records) {
            data[record.collection] = [...(data[record.collection] ?? []), bodyOf(record)];
          }
          const got = dataOf(await pushOf(device.service, device.token, data, device.version), where);
          assert.deepEqual(got, model.push(device.writer, data, device.version), where);
          device.version = got.version;
        } else if (operation.op === 'pull') {
          const got = dataOf(await pullOf(device.service, device.token, device.version), where);
          assert.deepEqual(
            { data: sorted(got.data), version: got.version },
            model.pull(device.version),
            where,
          );
          device.version = got.version;
        } else {
          const got = dataOf(
            await send(device.service, 'POST', '/account/sync/delete-conversations', {
              token: device.token,
              body: { ids: operation.ids },
            }),
            where,
          );
          assert.deepEqual(got, model.deleteConversations(device.writer, operation.ids), where);
        }
      }
      // In the end the whole library, through either instance, is the model's.
      for (const service of instances) {
        const got = dataOf(await pullOf(service, devices[0].token, 0), 'full pull');
        assert.deepEqual({ data: sorted(got.data), version: got.version }, model.pull(0), 'full pull');
      }
    },
  );
  const seed = Number(process.env.KESTO_SYNC_TEST_SEED ?? Date.now() % 1_000_000);
  t.diagnostic(`fast-check seed ${seed} (KESTO_SYNC_TEST_SEED repeats it)`);
  await fc.assert(property, {
    numRuns: 30,
    seed,
    interruptAfterTimeLimit: 70_000,
    markInterruptAsFailure: false,
    includeErrorInReport: true,
  });
});

// ---------------------------------------------------------------------------------------------
// Faults.

/**
 * Four accounts each pushing new favorites in a loop, alternately through `targets()`, until
 * `stop()` says so. Every push answered 200 is noted with its records and version.
 */
function pushLoops(clients, targets, stop) {
  return clients.map(async (client, k) => {
    for (let i = 0; i < 100_000 && !stop(client); i += 1) {
      const services = targets();
      const service = services[i % services.length];
      const ids = [`k${k}-${i}-a`, `k${k}-${i}-b`];
      let answer;
      try {
        answer = await pushOf(
          service,
          client.token,
          { favorites: ids.map((id) => ({ id, title: `收藏 ${id}`, updatedAt: i + 1 })) },
          client.version,
        );
      } catch (error) {
        client.failures.push(error.code ?? error.message);
        await sleep(20);
        continue;
      }
      client.statuses.push(answer.status);
      if (answer.status === 200) {
        assert.equal(answer.body.data.stale, false, 'a lone device is never stale');
        client.version = answer.body.data.version;
        client.answered.push({ version: client.version, ids });
      } else {
        assert.deepEqual(
          answer.body,
          { success: false, error: 'service_unavailable' },
          `status ${answer.status}`,
        );
        await sleep(50);
      }
    }
  });
}

async function assertKept(service, clients) {
  for (const [k, client] of clients.entries()) {
    const versions = client.answered.map((a) => a.version);
    for (let i = 1; i < versions.length; i += 1)
      assert.ok(versions[i] > versions[i - 1], `client ${k}: ${versions[i]} after ${versions[i - 1]}`);
    const { data, version } = dataOf(await pullOf(service, client.token, 0), 'pull');
    const kept = new Set((data.favorites ?? []).map((record) => record.id));
    const lost = client.answered.flatMap((a) => a.ids).filter((id) => !kept.has(id));
    assert.deepEqual(lost, [], `client ${k}: answered records missing`);
    assert.ok(version >= Math.max(0, ...versions), `client ${k}: version ${version} went back`);
  }
}

async function clientsOf(service, base) {
  const clients = [];
  for (let k = 0; k < 4; k += 1) {
    const { token } = await signIn(service, `${base}${k}`);
    clients.push({ token, version: 0, answered: [], statuses: [], failures: [] });
  }
  return clients;
}

test('a kill -9 of one instance amid pushes: the other serves on and nothing answered is lost', {
  skip,
  timeout: 60_000,
}, async (t) => {
  const database = pg.database('kill');
  const instances = [];
  t.after(() => Promise.all(instances.map((service) => service.close())));
  for (let i = 0; i < 2; i += 1) instances.push(await startTestService({ args: ['--database', database] }));
  const clients = await clientsOf(instances[0], '1380011000');

  let alive = instances;
  let done = false;
  const loops = pushLoops(
    clients,
    () => alive,
    () => done,
  );
  await sleep(1500);
  alive = [instances[1]];
  assert.equal((await instances[0].kill('SIGKILL')).signal, 'SIGKILL');
  const before = clients.map((client) => client.answered.length);
  await sleep(1500);
  done = true;
  await Promise.all(loops);
  for (const [k, client] of clients.entries())
    assert.ok(client.answered.length > before[k] + 2, `client ${k}: pushes answered after the kill`);
  await assertKept(instances[1], clients);
  await instances[0].restart();
  await assertKept(instances[0], clients);
});

test('PostgreSQL stopped under load: calls answer 503, then succeed again without a restart', {
  skip,
  timeout: 90_000,
}, async (t) => {
  const database = pg.database('outage');
  const instances = [];
  t.after(() => Promise.all(instances.map((service) => service.close())));
  for (let i = 0; i < 2; i += 1) instances.push(await startTestService({ args: ['--database', database] }));
  const clients = await clientsOf(instances[1], '1380022000');

  let phase = 'up';
  let afterward = clients.map(() => 0);
  const deadline = Date.now() + 60_000;
  const loops = pushLoops(
    clients,
    () => instances,
    (client) => {
      if (Date.now() > deadline) return true;
      return phase === 'back' && client.answered.length >= afterward[clients.indexOf(client)] + 5;
    },
  );
  await sleep(1000);
  let restarted = false;
  try {
    pg.stop();
    phase = 'down';
    await sleep(1500);
    for (const service of instances) {
      const pull = await pullOf(service, clients[0].token, 0);
      assert.equal(pull.status, 503, `a pull while the database is down answers ${pull.status}`);
      assert.deepEqual(pull.body, { success: false, error: 'service_unavailable' });
    }
  } finally {
    afterward = clients.map((client) => client.answered.length);
    pg.start();
    restarted = true;
    phase = 'back';
  }
  assert.ok(restarted);
  await Promise.all(loops);
  for (const [k, client] of clients.entries()) {
    assert.ok(client.statuses.includes(503), `client ${k} met no 503 while the database was down`);
    assert.ok(
      client.answered.length >= afterward[k] + 5,
      `client ${k}: ${client.answered.length - afterward[k]} pushes answered after the database came back`,
    );
    assert.deepEqual(client.failures, [], `client ${k}: connections failed`);
  }
  for (const service of instances) await assertKept(service, clients);
  for (const service of instances)
    assert.ok(service.pid && (await send(service, 'GET', '/healthz')).status === 200);
});
