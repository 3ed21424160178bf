// Devices that sync as the page does: each holds its own copy of the library, changes a record,
// pushes the whole library a moment later with the last version it saw, and on a stale answer pulls
// what changed since, merges it (the newer updatedAt wins) and pushes again; then it pulls.
import { call, json, keepAliveAgent } from './http.mjs';

/** The page pushes this long after a change. */
export const PUSH_DELAY_MS = 2500;
/** Pushes one sync may make before it gives up on a stale answer until the next change. */
export const STALE_TRIES = 5;
const CALL_TIMEOUT_MS = 120_000;

function timeOf(value) {
  return typeof value === 'number' && value >= 0 ? value : 0;
}

const COMMA = Buffer.from(',');
const CLOSE = Buffer.from(']');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** mulberry32, seeded: the same edits in the same order for every service. */
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** What a run of devices saw: call times, stale answers, failures (with the first few reasons). */
export function newStats() {
  return { push: [], pull: [], resent: 0, stale: 0, gaveUp: 0, errors: 0, reasons: [], measuring: true };
}

function failed(stats, why) {
  stats.errors += 1;
  if (stats.reasons.length < 5) stats.reasons.push(why);
  return null;
}

export class Device {
  constructor({ url, token, name, seed, stats }) {
    this.url = url;
    this.token = token;
    this.name = name;
    this.stats = stats;
    this.agent = keepAliveAgent();
    this.random = random(seed);
    this.records = new Map();
    this.keys = [];
    this.version = 0;
    this.edits = 0;
  }

  put(collection, record) {
    const key = `${collection}/${record.id}`;
    if (!this.records.has(key)) this.keys.push(key);
    this.records.set(key, { collection, record, bytes: Buffer.from(JSON.stringify(record)) });
  }

  /** Newest updatedAt wins, record by record. */
  merge(data) {
    for (const [collection, list] of Object.entries(data ?? {})) {
      if (!Array.isArray(list)) continue;
      for (const record of list) {
        if (typeof record?.id !== 'string') continue;
        const held = this.records.get(`${collection}/${record.id}`);
        if (!held || timeOf(record.updatedAt) > timeOf(held.record.updatedAt)) this.put(collection, record);
      }
    }
  }

  /** Edits one record picked at random, with a newer time. */
  change() {
    const { collection, record } = this.records.get(this.keys[Math.floor(this.random() * this.keys.length)]);
    this.edits += 1;
    const field = typeof record.content === 'string' ? 'content' : 'title';
    const text = String(record[field] ?? '').replace(/ \(edit [^)]*\)$/, '');
    this.put(collection, {
      ...record,
      [field]: `${text} (edit ${this.name} ${this.edits})`,
      updatedAt: Math.max(Date.now(), timeOf(record.updatedAt) + 1),
    });
  }

  /**
   * The whole library as a push body, joined from each record's JSON bytes kept since it last
   * changed: building one large string per push instead costs this client more than the service
   * spends on the push.
   */
  body() {
    const groups = new Map();
    for (const { collection, bytes } of this.records.values()) {
      const list = groups.get(collection);
      if (list) list.push(bytes);
      else groups.set(collection, [bytes]);
    }
    const parts = [Buffer.from('{"data":{')];
    for (const [collection, list] of groups) {
      parts.push(Buffer.from(`${parts.length > 1 ? ',' : ''}"${collection}":[`));
      for (const [index, bytes] of list.entries()) {
        if (index > 0) parts.push(COMMA);
        parts.push(bytes);
      }
      parts.push(CLOSE);
    }
    parts.push(Buffer.from(`},"baseVer":${this.version}}`));
    return Buffer.concat(parts);
  }

  async push() {
    const body = this.body();
    let answer;
    try {
      answer = await call(this.agent, `${this.url}/account/sync/push`, {
        method: 'POST',
        token: this.token,
        body,
        timeoutMs: CALL_TIMEOUT_MS,
      });
    } catch (error) {
      return failed(this.stats, `push: ${error.message}`);
    }
    if (this.stats.measuring) this.stats.push.push(answer.ms);
    if (answer.resent) this.stats.resent += 1;
    const data = json(answer)?.data;
    if (answer.status !== 200 || typeof data?.stale !== 'boolean') {
      return failed(this.stats, `push: ${answer.status} ${answer.body.subarray(0, 200)}`);
    }
    return data;
  }

  async pull() {
    let answer;
    try {
      answer = await call(this.agent, `${this.url}/account/sync/pull?since=${this.version}`, {
        token: this.token,
        timeoutMs: CALL_TIMEOUT_MS,
      });
    } catch (error) {
      return failed(this.stats, `pull: ${error.message}`);
    }
    if (this.stats.measuring) this.stats.pull.push(answer.ms);
    if (answer.resent) this.stats.resent += 1;
    const data = json(answer)?.data;
    if (answer.status !== 200 || typeof data?.version !== 'number') {
      return failed(this.stats, `pull: ${answer.status} ${answer.body.subarray(0, 200)}`);
    }
    this.merge(data.data);
    this.version = data.version;
    return data;
  }

  /** Push (pulling and merging while stale), then pull. Answers whether it all went through. */
  async sync() {
    for (let tries = 1; ; tries += 1) {
      const pushed = await this.push();
      if (!pushed) return false;
      if (!pushed.stale) break;
      this.stats.stale += 1;
      if (tries === STALE_TRIES) {
        this.stats.gaveUp += 1;
        return false;
      }
      if (!(await this.pull())) return false;
    }
    return (await this.pull()) !== null;
  }

  /** id → updatedAt of every record, as one comparable text. */
  fingerprint() {
    return [...this.records]
      .map(([key, { record }]) => `${key}=${timeOf(record.updatedAt)}`)
      .sort()
      .join('\n');
  }

  close() {
    this.agent.destroy();
  }
}

function differing(a, b) {
  const left = new Set(a.split('\n'));
  return b.split('\n').filter((line) => !left.has(line)).length;
}

/**
 * Runs `users` (each a list of session tokens, one device per token) for `seconds` on `library`.
 * Each user's first device pushes the library, the others pull it; then every device changes a
 * record, waits the page's push delay, syncs, and again until the time is up. Answers the stats
 * and whether every user's devices (and the service's own copy) ended with the same records.
 */
export async function runDevices({ url, users, library, seconds }) {
  const stats = newStats();
  stats.measuring = false;
  const devices = users.map((tokens, user) =>
    tokens.map(
      (token, index) =>
        new Device({ url, token, name: `u${user}d${index}`, seed: user * 100 + index + 1, stats }),
    ),
  );
  for (const [first, ...others] of devices) {
    for (const [collection, list] of Object.entries(library))
      for (const record of list) first.put(collection, record);
    if (!(await first.sync()))
      throw new Error(`the first push of the library failed: ${stats.reasons.join('; ')}`);
    for (const device of others) {
      if (!(await device.pull())) throw new Error(`the first pull failed: ${stats.reasons.join('; ')}`);
    }
  }

  stats.measuring = true;
  const until = performance.now() + seconds * 1000;
  await Promise.all(
    devices.flat().map(async (device) => {
      await sleep(device.random() * PUSH_DELAY_MS);
      while (performance.now() < until) {
        device.change();
        await sleep(PUSH_DELAY_MS);
        await device.sync();
      }
    }),
  );
  stats.measuring = false;
  const errorsInRun = stats.errors;

  // Every device syncs once more, one after another, then pulls what the later ones pushed.
  for (const list of devices) for (const device of list) await device.sync();
  for (const list of devices) for (const device of list) await device.pull();
  const split = [];
  for (const [user, list] of devices.entries()) {
    const service = new Device({ url, token: list[0].token, name: 'service', seed: 0, stats });
    await service.pull();
    service.close();
    const expected = service.fingerprint();
    for (const device of list) {
      const held = device.fingerprint();
      if (held !== expected)
        split.push(`user ${user} ${device.name}: ${differing(held, expected)} records differ`);
    }
  }
  for (const device of devices.flat()) device.close();
  return { stats, errorsInRun, errorsAfter: stats.errors - errorsInRun, split };
}
