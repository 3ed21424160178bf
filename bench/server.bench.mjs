// Sync service benchmark: the kesto-sync binary on SQLite and on PostgreSQL (and the old Node
// service, tools/account-service, while it exists), in the same run, each started as its own
// process on loopback on a fresh data folder or a fresh database of one throw-away PostgreSQL
// server made for the run, with the clients here. Sign-in goes through the real endpoints with the code read from
// the service's output. The big library is the page's: 10,000 conversations, 200,000 messages and
// 10,000 parked drafts. Figures, each with its goal:
//   1. an identical whole-library push      5. small calls while a big push runs
//   2. a push with 10 changed records       6. 20 devices syncing as the page does
//   3. a pull from version 0                7. start to serving on a 1 GiB database
//   4. a small user's push beside big ones  8. the service's memory during the big push
//   9. small pushes by many users at once: pushes/s and p99, with one instance and (PostgreSQL)
//      with two instances on one database, and the share of a push's time PostgreSQL spent
//      executing its statements (pg_stat_statements)
// The summary prints each figure on SQLite and on PostgreSQL on adjacent lines; PostgreSQL's goal
// is its own figure's goal and within 2× of SQLite's.
// A call's time is the client's, from the start of the request (body already serialised) to the
// last byte of the answer; the service's own logged time is printed beside it where it matters.
import { execFileSync } from 'node:child_process';
import {
  cpSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { getBig } from './server/bigAnswer.mjs';
import { PUSH_DELAY_MS, runDevices, STALE_TRIES } from './server/devices.mjs';
import { call, json, jsonBody, keepAliveAgent } from './server/http.mjs';
import { makeLibrary, mib, recordCount } from './server/library.mjs';
import { freshDatabase, removeCluster, startCluster } from './server/postgres.mjs';
import { cpuSeconds, loopCalls, resetPeak, sampleMemory, statusKb } from './server/probes.mjs';
import {
  freePort,
  KINDS,
  nextPhone,
  RateLimited,
  ROOT,
  scratchFolder,
  startService,
} from './server/service.mjs';

const RUNS = Number(process.env.KESTO_BENCH_RUNS ?? 3);
const SECONDS = Number(process.env.KESTO_BENCH_SERVER_SECONDS ?? 60);
const SMALL_PUSHES = 20;
/** Users pushing 10 records at once, each on a connection of its own, for figure 9. */
const PARALLEL_USERS = 40;
const LOADED_USERS = 20;
const DEVICE_USERS = 5;
const SESSIONS_PER_USER = 4;
const DATABASE_BYTES = 1024 ** 3;
/** Building the 1 GiB database stops here and keeps what it has (the old service is slow at it). */
const DATABASE_BUILD_MS = 10 * 60 * 1000;
const CACHE = join(ROOT, 'build', 'bench-server');

const KIB = 1024;
const ms = (value) => `${value < 10 ? value.toFixed(1) : value.toFixed(0)} ms`;
const verdict = (ok) => (ok ? 'ok' : 'OVER GOAL');
const runs = (values) => values.map((value) => value.toFixed(0)).join(' ');
const count = (n) => n.toLocaleString('en-US');
const loggedMedian = (results) =>
  logged({ loggedMs: median(results.map((r) => r.loggedMs)), bodyMs: median(results.map((r) => r.bodyMs)) });
/** The service's own time for a push, with the part its body took to arrive where it says. */
const logged = (result) =>
  `service log ${ms(result.loggedMs)}${Number.isNaN(result.bodyMs) ? '' : `, of which the body arriving ${ms(result.bodyMs)}`}`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function percentile(values, p) {
  if (values.length === 0) return Number.NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function fileBytes(file) {
  return existsSync(file) ? statSync(file).size : 0;
}

function folderBytes(dir) {
  return readdirSync(dir).reduce((sum, name) => sum + statSync(join(dir, name)).size, 0);
}

/**
 * Where one figure group's service keeps its data: a fresh SQLite file in a folder of its own, or
 * a fresh database on the benchmark's PostgreSQL server. `file` is what the service is given.
 */
function storage(kind, label) {
  if (kind.postgres) return freshDatabase(label);
  const scratch = scratchFolder(`${kind.key}-${label}`);
  return { ...scratch, bytes: () => folderBytes(scratch.dir), statementMs: () => null };
}

/** A push body whose data part is already serialised: only the version is appended. */
function withBase(dataPart, baseVer) {
  return Buffer.concat([dataPart, Buffer.from(`,"baseVer":${baseVer}}`)]);
}

async function push(service, agent, token, body) {
  const answer = await call(agent, `${service.url}/account/sync/push`, { method: 'POST', token, body });
  const data = json(answer)?.data;
  if (answer.status !== 200 || typeof data?.applied !== 'number') {
    throw new Error(
      `push answered ${answer.status} ${answer.body.subarray(0, 300)}${service.ended() === null ? '' : ` (service ended: ${service.ended()})`}`,
    );
  }
  return { ms: answer.ms, ...data };
}

/** Signs in `users` users with `sessions` sessions each (a session is a device); answers the tokens per user. */
async function signInUsers(service, users, sessions) {
  const phones = Array.from({ length: users }, nextPhone);
  const tokens = phones.map(() => []);
  try {
    for (let session = 0; session < sessions; session++) {
      for (const [user, phone] of phones.entries()) tokens[user].push(await service.signIn(phone));
    }
  } catch (error) {
    if (!(error instanceof RateLimited)) throw error;
    console.log(`  sign-in refused (${error.message}): sessions reused`);
  }
  const signed = tokens.filter((list) => list.length > 0);
  if (signed.length === 0) throw new Error('no sign-in went through');
  return signed.map((list) => Array.from({ length: sessions }, (_, i) => list[i % list.length]));
}

/**
 * One measured push: the client's time, the service's logged time, its answer, the service's
 * resident memory (idle before, peak sampled during, VmHWM) and, with `caller`, the times of
 * GET /account/me called back to back meanwhile on a connection of its own.
 */
async function measuredPush(service, agent, token, body, caller) {
  const idleKb = statusKb(service.pid, 'VmRSS');
  resetPeak(service.pid);
  const memory = await sampleMemory(service.pid);
  const calls = caller ? await loopCalls(`${service.url}/account/me`, caller) : null;
  const from = service.lines.length;
  let answer;
  let small;
  let sampled;
  try {
    answer = await push(service, agent, token, body);
  } finally {
    small = await calls?.stop();
    sampled = await memory.stop();
  }
  const hwmKb = statusKb(service.pid, 'VmHWM') ?? 0;
  const { ms: loggedMs, bodyMs } = await service
    .logged('POST', '/account/sync/push', from)
    .catch(() => ({ ms: Number.NaN, bodyMs: Number.NaN }));
  return { ...answer, loggedMs, bodyMs, idleKb, peakKb: Math.max(sampled.peakKb, hwmKb), hwmKb, small };
}

/** Figures 1, 2, 3, 5 and 8: the big library of one user. */
async function bigLibrary(kind, big, out) {
  const scratch = storage(kind, 'big');
  const service = await startService(kind, { dataFile: scratch.file });
  const agent = keepAliveAgent();
  const tag = `  [${kind.key}]`;
  try {
    const [[owner], [caller]] = await signInUsers(service, 2, 1);
    await call(agent, `${service.url}/account/me`, { token: owner });

    const first = await measuredPush(service, agent, owner, withBase(big.body, 0), caller);
    console.log(
      `${tag} first push of the library (${count(first.applied)} rows written): ${ms(first.ms)} (${logged(first)}), memory peak ${mib(first.peakKb * KIB)} from ${mib(first.idleKb * KIB)} idle, GET /account/me p99 ${ms(percentile(first.small.times, 99))} of ${first.small.times.length}`,
    );
    out.firstPush = first;
    let version = first.version;

    out.identical = [];
    for (let run = 0; run < RUNS; run++) {
      const result = await measuredPush(service, agent, owner, withBase(big.body, version));
      console.log(
        `${tag} identical push run ${run + 1}: ${ms(result.ms)} (${logged(result)}), applied ${result.applied}, memory peak ${mib(result.peakKb * KIB)}`,
      );
      out.identical.push(result);
    }
    const during = await measuredPush(service, agent, owner, withBase(big.body, version), caller);
    console.log(
      `${tag} identical push with GET /account/me beside it: ${ms(during.ms)}, p99 ${ms(percentile(during.small.times, 99))} of ${during.small.times.length}`,
    );
    out.identicalCalls = during;

    out.changed = [];
    for (const [run, body] of big.changed.entries()) {
      const result = await measuredPush(service, agent, owner, withBase(body, version));
      version = result.version;
      console.log(
        `${tag} push with 10 changed records run ${run + 1}: ${ms(result.ms)} (${logged(result)}), applied ${result.applied}`,
      );
      out.changed.push(result);
    }

    // The answer checked once, untimed: every record, and the size the timed pulls must match.
    const checked = await call(agent, `${service.url}/account/sync/pull?since=0`, { token: owner });
    const records = recordCount(json(checked)?.data?.data ?? {});
    if (checked.status !== 200 || records !== big.records) {
      throw new Error(`a pull from version 0 answered ${checked.status} with ${records} records`);
    }
    out.pulls = [];
    for (let run = 0; run < RUNS; run++) {
      const idleKb = statusKb(service.pid, 'VmRSS');
      resetPeak(service.pid);
      const memory = await sampleMemory(service.pid);
      const from = service.lines.length;
      const answer = await getBig(`${service.url}/account/sync/pull?since=0`, owner);
      const sampled = await memory.stop();
      const hwmKb = statusKb(service.pid, 'VmHWM') ?? 0;
      const { ms: loggedMs } = await service
        .logged('GET', '/account/sync/pull', from)
        .catch(() => ({ ms: Number.NaN }));
      if (answer.status !== 200 || answer.bytes !== checked.body.length) {
        throw new Error(`pull answered ${answer.status} with ${answer.bytes} bytes: ${answer.start}`);
      }
      const result = {
        ms: answer.ms,
        loggedMs,
        bytes: answer.bytes,
        records,
        idleKb,
        peakKb: sampled.peakKb,
        hwmKb,
      };
      console.log(
        `${tag} pull from version 0 run ${run + 1}: ${ms(result.ms)} (service log ${ms(loggedMs)}), ${count(records)} records, ${mib(result.bytes)}, memory peak ${mib(Math.max(sampled.peakKb, hwmKb) * KIB)} (VmHWM ${mib(hwmKb * KIB)}) from ${mib(idleKb * KIB)} idle`,
      );
      out.pulls.push(result);
    }
    out.databaseBytes = scratch.bytes();
  } finally {
    agent.destroy();
    await stopService(service, out);
    scratch.remove();
  }
}

/** Figure 4: a small user's 10-record push on an empty service, then beside 20 users × 20,000 records. */
async function smallBesideBig(kind, small, loaded, out) {
  const scratch = storage(kind, 'small');
  const service = await startService(kind, { dataFile: scratch.file });
  const agent = keepAliveAgent();
  const tag = `  [${kind.key}]`;
  let stamp = Date.UTC(2026, 0, 1);
  async function pushes() {
    const times = [];
    for (let i = 0; i < SMALL_PUSHES + 2; i++) {
      stamp += 1;
      const data = Object.fromEntries(
        Object.entries(small).map(([name, list]) => [
          name,
          list.map((record) => ({ ...record, updatedAt: stamp })),
        ]),
      );
      const result = await push(service, agent, token, jsonBody({ data, baseVer: 0 }));
      if (result.applied !== 10) throw new Error(`a 10-record push applied ${result.applied}`);
      // The first two open the connection and warm the service up.
      if (i >= 2) times.push(result.ms);
    }
    return times;
  }
  let token;
  try {
    const tokens = await signInUsers(service, LOADED_USERS + 1, 1);
    token = tokens[0][0];
    out.smallEmpty = await pushes();
    const loader = keepAliveAgent();
    for (const [user] of tokens.slice(1)) {
      const answer = await call(loader, `${service.url}/account/sync/push`, {
        method: 'POST',
        token: user,
        body: loaded.body,
      });
      const applied = json(answer)?.data?.applied;
      if (answer.status !== 200 || applied !== loaded.records)
        throw new Error(`loading a user answered ${answer.status} ${answer.body.subarray(0, 200)}`);
    }
    loader.destroy();
    out.loadedBytes = scratch.bytes();
    out.smallLoaded = await pushes();
    console.log(
      `${tag} 10-record push: median ${ms(median(out.smallEmpty))} on an empty service, ${ms(median(out.smallLoaded))} beside ${LOADED_USERS} users × ${count(loaded.records)} records (${mib(out.loadedBytes)} of data)`,
    );
  } finally {
    agent.destroy();
    await stopService(service, out);
    scratch.remove();
  }
}

/** Figure 6: 5 users × 4 devices syncing for SECONDS on libraries of `size` records. */
async function devices(kind, library, out) {
  const size = recordCount(library);
  const scratch = storage(kind, `devices${size}`);
  const service = await startService(kind, { dataFile: scratch.file });
  try {
    const users = await signInUsers(service, DEVICE_USERS, SESSIONS_PER_USER);
    console.log(
      `  [${kind.key}] ${users.flat().length} devices (${users.length} users × ${SESSIONS_PER_USER} sessions) on ${count(size)}-record libraries for ${SECONDS} s: each changes a record, pushes ${PUSH_DELAY_MS / 1000} s later as the page does, then pulls`,
    );
    const serviceCpu = cpuSeconds(service.pid);
    const clientCpu = process.cpuUsage();
    const result = await runDevices({ url: service.url, users, library, seconds: SECONDS });
    const { user, system } = process.cpuUsage(clientCpu);
    const cpu = `CPU over the run and the final syncs: service ${(cpuSeconds(service.pid) - serviceCpu).toFixed(1)} s, this client ${((user + system) / 1e6).toFixed(1)} s`;
    const { stats } = result;
    const line = {
      size,
      pushes: stats.push.length,
      pulls: stats.pull.length,
      push50: percentile(stats.push, 50),
      push99: percentile(stats.push, 99),
      pull50: percentile(stats.pull, 50),
      pull99: percentile(stats.pull, 99),
      stale: stats.stale,
      gaveUp: stats.gaveUp,
      errors: stats.errors,
      reasons: stats.reasons,
      split: result.split,
    };
    console.log(
      `  [${kind.key}] ${count(size)}-record libraries: ${line.pushes} pushes p50 ${ms(line.push50)} p99 ${ms(line.push99)}, ${line.pulls} pulls p50 ${ms(line.pull50)} p99 ${ms(line.pull99)}, ${line.stale} stale answers (${stats.gaveUp} syncs left stale after ${STALE_TRIES} pushes), ${stats.resent} calls sent again after the service closed a kept-alive connection, errors ${result.errorsInRun} in the run and ${result.errorsAfter} after${stats.reasons.length ? ` (${stats.reasons.join('; ')})` : ''}; ${cpu}`,
    );
    out.devices.push(line);
  } finally {
    await stopService(service, out);
    scratch.remove();
  }
}

/**
 * Figure 9: PARALLEL_USERS users each pushing 10 records back to back for SECONDS, spread over
 * `instances` services on one store; pushes/s, p99, and the time PostgreSQL spent executing
 * statements meanwhile over the pushes' summed client times.
 */
async function parallelPushes(kind, instances, small, out) {
  const scratch = storage(kind, `parallel${instances}`);
  const services = [];
  const agents = [];
  const tag = `  [${kind.key}]`;
  try {
    // One after the other: the first one sets up the store.
    for (let i = 0; i < instances; i++) services.push(await startService(kind, { dataFile: scratch.file }));
    const tokens = (await signInUsers(services[0], PARALLEL_USERS, 1)).map(([token]) => token);
    let stamp = Date.UTC(2026, 0, 1);
    const bodyFor = () => {
      stamp += 1;
      const data = Object.fromEntries(
        Object.entries(small).map(([name, list]) => [
          name,
          list.map((record) => ({ ...record, updatedAt: stamp })),
        ]),
      );
      return jsonBody({ data, baseVer: 0 });
    };
    const users = tokens.map((token, i) => {
      const agent = keepAliveAgent();
      agents.push(agent);
      return { token, agent, service: services[i % instances] };
    });
    // Each connection opened and each service warmed up before the clock starts.
    await Promise.all(users.map((user) => push(user.service, user.agent, user.token, bodyFor())));
    const times = [];
    let errors = 0;
    const reasons = [];
    const statementsBefore = scratch.statementMs();
    const started = performance.now();
    const until = started + SECONDS * 1000;
    await Promise.all(
      users.map(async (user) => {
        while (performance.now() < until) {
          try {
            const result = await push(user.service, user.agent, user.token, bodyFor());
            if (result.applied !== 10) throw new Error(`a 10-record push applied ${result.applied}`);
            times.push(result.ms);
          } catch (error) {
            errors += 1;
            if (reasons.length < 3) reasons.push(String(error.message).split('\n')[0]);
          }
        }
      }),
    );
    const seconds = (performance.now() - started) / 1000;
    const statementsAfter = scratch.statementMs();
    const clientMs = times.reduce((sum, value) => sum + value, 0);
    const databaseMs = statementsBefore === null ? null : statementsAfter - statementsBefore;
    const line = {
      instances,
      pushes: times.length,
      perSecond: times.length / seconds,
      p50: percentile(times, 50),
      p99: percentile(times, 99),
      errors,
      reasons,
      databaseMs,
      share: databaseMs === null ? null : databaseMs / clientMs,
    };
    console.log(
      `${tag} ${PARALLEL_USERS} users pushing 10 records back to back on ${instances} instance${instances > 1 ? 's' : ''} for ${seconds.toFixed(0)} s: ${line.pushes} pushes = ${line.perSecond.toFixed(0)}/s, p50 ${ms(line.p50)} p99 ${ms(line.p99)}, errors ${errors}${reasons.length ? ` (${reasons.join('; ')})` : ''}${databaseMs === null ? '' : `; PostgreSQL executing statements ${(databaseMs / 1000).toFixed(1)} s = ${ms(databaseMs / Math.max(1, times.length))} a push = ${(100 * line.share).toFixed(0)}% of the pushes' summed client time`}`,
    );
    out.parallel.push(line);
  } finally {
    for (const agent of agents) agent.destroy();
    for (const service of services) await stopService(service, out);
    scratch.remove();
  }
}

/**
 * Fills a service's storage to 1 GiB by pushing big libraries through the HTTP API, one user
 * each, within the time limit. `sizeOf` measures the storage; `describe` says how big it is now.
 */
async function fillThroughApi(kind, big, dataFile, sizeOf, describe, out) {
  const text = big.body.toString('utf8');
  const started = performance.now();
  const service = await startService(kind, { dataFile });
  const agent = keepAliveAgent();
  let token = null;
  let users = 0;
  let records = 0;
  let pushes = 0;
  try {
    while (sizeOf() < DATABASE_BYTES && performance.now() - started < DATABASE_BUILD_MS) {
      try {
        token = await service.signIn(nextPhone());
        users += 1;
      } catch (error) {
        if (!(error instanceof RateLimited) || token === null) throw error;
      }
      // Ids of their own, so that a session reused after a refused sign-in still adds rows.
      const body = Buffer.from(`${text.replaceAll('"c-', `"u${pushes}-c-`)},"baseVer":0}`);
      const result = await push(service, agent, token, body);
      pushes += 1;
      records += result.applied;
      console.log(
        `  [${kind.key}] building the database: ${describe()} after ${pushes} pushes of the library (${((performance.now() - started) / 1000).toFixed(0)} s)`,
      );
    }
  } finally {
    agent.destroy();
    await stopService(service, out);
  }
  const bytes = sizeOf();
  return {
    bytes,
    users,
    records,
    token,
    seconds: Math.round((performance.now() - started) / 1000),
    complete: bytes >= DATABASE_BYTES,
  };
}

/** Builds the 1 GiB SQLite database and keeps it under `dir` with what a start needs to know. */
async function buildDatabase(kind, big, dir, out) {
  const scratch = scratchFolder(`${kind.key}-build`);
  try {
    const meta = await fillThroughApi(
      kind,
      big,
      scratch.file,
      () => fileBytes(scratch.file),
      () => `${mib(fileBytes(scratch.file))} (with its journal ${mib(folderBytes(scratch.dir))})`,
      out,
    );
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    cpSync(scratch.dir, join(dir, 'data'), { recursive: true });
    writeFileSync(join(dir, 'meta.json'), `${JSON.stringify(meta, null, 2)}\n`);
    return meta;
  } finally {
    scratch.remove();
  }
}

/** Times spawn to the first 200 from the health check, RUNS times, and checks a kept session. */
async function timeStarts(kind, dataFile, meta, out) {
  const times = [];
  let checked = null;
  for (let run = 0; run < RUNS; run++) {
    const port = await freePort();
    const url = `http://127.0.0.1:${port}`;
    const starting = startService(kind, { dataFile, port });
    const healthy = kind.health ? firstHealthy(url, kind.health, performance.now() + 120_000) : null;
    const service = await starting;
    const servingAt = healthy ? await healthy : service.readyAt;
    times.push(servingAt - service.startedAt);
    const me = await call(false, `${url}/account/me`, { token: meta.token });
    checked = me.status;
    await stopService(service, out);
    console.log(
      `  [${kind.key}] start on ${mib(meta.bytes)} (${count(meta.records)} records of ${meta.users} users) run ${run + 1}: ${ms(times.at(-1))} to ${kind.health ? `the first 200 from ${kind.health}` : 'the listening line'}; a kept session's GET /account/me: ${me.status}`,
    );
  }
  return { times, checked };
}

/**
 * Figure 7 on PostgreSQL: a database of the run's own server, filled to 1 GiB through the API for
 * this run (the server is thrown away with it), then spawn to serving on it.
 */
async function startWithPostgresDatabase(kind, big, out) {
  const db = storage(kind, 'start');
  try {
    const meta = await fillThroughApi(kind, big, db.file, db.bytes, () => mib(db.bytes()), out);
    const { times, checked } = await timeStarts(kind, db.file, meta, out);
    out.start = { times, bytes: meta.bytes, complete: meta.complete, checked };
  } finally {
    db.remove();
  }
}

/** Polls GET `path` on a fresh connection every 2 ms until it answers 200; answers performance.now() then. */
async function firstHealthy(url, path, deadline) {
  for (;;) {
    try {
      const answer = await call(false, `${url}${path}`, { timeoutMs: 2000 });
      if (answer.status === 200) return performance.now();
    } catch {
      // not listening yet
    }
    if (performance.now() > deadline) throw new Error(`no 200 from ${path} in time`);
    await new Promise((done) => setTimeout(done, 2));
  }
}

/** Figure 7: spawn to serving on a 1 GiB database (built once, kept under build/bench-server/). */
async function startWithDatabase(kind, big, out) {
  const dir = join(CACHE, kind.key);
  const tag = `  [${kind.key}]`;
  for (let attempt = 0; attempt < 2; attempt++) {
    let meta = existsSync(join(dir, 'meta.json'))
      ? JSON.parse(readFileSync(join(dir, 'meta.json'), 'utf8'))
      : null;
    if (!meta || attempt > 0) {
      console.log(`${tag} building the 1 GiB database in ${dir} (kept for later runs)`);
      meta = await buildDatabase(kind, big, dir, out);
    }
    if (!meta.complete) {
      console.log(
        `${tag} the database reached only ${mib(meta.bytes)} in ${meta.seconds} s of pushes: start-up measured on that size`,
      );
    }
    const scratch = scratchFolder(`${kind.key}-start`);
    cpSync(join(dir, 'data'), scratch.dir, { recursive: true });
    let started;
    try {
      started = await timeStarts(kind, scratch.file, meta, out);
    } catch (error) {
      scratch.remove();
      if (attempt === 0) {
        console.log(
          `${tag} the kept database did not serve (${error.message.split('\n')[0]}): building it again`,
        );
        continue;
      }
      throw error;
    }
    scratch.remove();
    out.start = { ...started, bytes: meta.bytes, complete: meta.complete };
    return;
  }
}

async function stopService(service, out) {
  const end = await service.stop();
  if (end.code !== 0) {
    const note = `${service.kind.name} ended with ${end.code ?? end.signal} on SIGTERM`;
    console.log(`  ${note}`);
    out.notes.push(note);
  }
}

/** Runs one figure group; a failure is printed and kept, and the next group still runs. */
async function step(out, name, work) {
  try {
    await work();
  } catch (error) {
    console.log(`  [${name}] failed: ${error.stack ?? error}`);
    out.failures.push(`${name}: ${String(error.message ?? error).split('\n')[0]}`);
  }
}

/**
 * The summary's figures for one service: [{key, text, values}], where `values` are the numbers
 * set against the same figure on SQLite (lower is better, but for pushes/s).
 */
function summary(kind, out, big) {
  const p = `[${kind.key}]`;
  const lines = [];
  const add = (key, text, values = {}) => lines.push({ key, text: `${p} ${text}`, values });
  const missing = (key, figure) => add(key, `${figure}: not measured`);
  if (out.identical?.length) {
    const m = median(out.identical.map((r) => r.ms));
    const applied = Math.max(...out.identical.map((r) => r.applied));
    add(
      '1',
      `1. identical whole-library push, ${count(big.records)} records (${mib(big.bytes)}): median ${ms(m)}, ${loggedMedian(out.identical)}, applied ${applied}  (goal ≤ 1.0 s, and rows written 0: ${verdict(m <= 1000 && applied === 0)})  runs: ${runs(out.identical.map((r) => r.ms))}`,
      { median: m },
    );
  } else missing('1', '1. identical whole-library push');
  if (out.changed?.length) {
    const m = median(out.changed.map((r) => r.ms));
    add(
      '2',
      `2. push with 10 changed records in that library: median ${ms(m)}, ${loggedMedian(out.changed)}, applied ${out.changed.map((r) => r.applied).join(' ')}  (goal ≤ 1.0 s: ${verdict(m <= 1000)})  runs: ${runs(out.changed.map((r) => r.ms))}`,
      { median: m },
    );
  } else missing('2', '2. push with 10 changed records');
  if (out.pulls?.length) {
    const m = median(out.pulls.map((r) => r.ms));
    const peak = Math.max(...out.pulls.map((r) => Math.max(r.peakKb, r.hwmKb))) * KIB;
    const hwm = Math.max(...out.pulls.map((r) => r.hwmKb)) * KIB;
    const size = out.pulls[0].bytes;
    add(
      '3',
      `3. pull from version 0 of that library: median ${ms(m)}, answer ${mib(size)} (${count(out.pulls[0].records)} records), peak VmRSS ${mib(peak)} (VmHWM ${mib(hwm)}; idle before ${mib(Math.min(...out.pulls.map((r) => r.idleKb)) * KIB)}–${mib(Math.max(...out.pulls.map((r) => r.idleKb)) * KIB)}) = ${(peak / size).toFixed(2)}× the answer  (goal ≤ 1.5 s, and peak ≤ 2× the answer: ${verdict(m <= 1500 && peak <= 2 * size)})  runs: ${runs(out.pulls.map((r) => r.ms))}`,
      { median: m, 'peak memory': peak },
    );
  } else missing('3', '3. pull from version 0');
  if (out.smallLoaded?.length) {
    const ratio = median(out.smallLoaded) / median(out.smallEmpty);
    add(
      '4',
      `4. 10-record push of a small user while ${LOADED_USERS} users hold 20,000 records each${out.loadedBytes ? ` (${mib(out.loadedBytes)} of data)` : ''}: median ${ms(median(out.smallLoaded))}, on an empty service ${ms(median(out.smallEmpty))} = ${ratio.toFixed(2)}×  (goal within 1.2×: ${verdict(ratio <= 1.2)})  ${SMALL_PUSHES} pushes each`,
      { 'median beside them': median(out.smallLoaded) },
    );
  } else missing('4', '4. small push beside big users');
  if (out.firstPush?.small && out.identicalCalls?.small) {
    const writing = percentile(out.firstPush.small.times, 99);
    const same = percentile(out.identicalCalls.small.times, 99);
    const failures = out.firstPush.small.failures + out.identicalCalls.small.failures;
    add(
      '5',
      `5. small calls (GET /account/me) while a 220,000-record push runs: p99 ${ms(writing)} during the first push (all rows written, ${out.firstPush.small.times.length} calls, max ${ms(Math.max(...out.firstPush.small.times))}), p99 ${ms(same)} during an identical push (${out.identicalCalls.small.times.length} calls), ${failures} failed  (goal p99 ≤ 50 ms: ${verdict(Math.max(writing, same) <= 50 && failures === 0)})`,
      { 'p99 during the first push': writing, 'p99 during an identical push': same },
    );
  } else missing('5', '5. small calls during a big push');
  for (const size of [1000, 10000]) {
    const key = `6-${size}`;
    const line = out.devices.find((d) => d.size === size);
    if (!line) {
      missing(key, `6. 20 devices with ${count(size)}-record libraries`);
      continue;
    }
    const goal = size === 1000 ? 100 : 1000;
    const ok = line.push99 <= goal && line.pull99 <= goal && line.errors === 0 && line.split.length === 0;
    add(
      key,
      `6. 20 devices (${DEVICE_USERS} users × ${SESSIONS_PER_USER} sessions), ${count(size)}-record libraries, ${SECONDS} s: push p50 ${ms(line.push50)} p99 ${ms(line.push99)} (${line.pushes}), pull p50 ${ms(line.pull50)} p99 ${ms(line.pull99)} (${line.pulls}), ${line.stale} stale, errors ${line.errors} (goal 0), converged ${line.split.length === 0 ? 'yes' : `NO: ${line.split.join('; ')}`}  (goal p99 ≤ ${size === 1000 ? '100 ms' : '1 s'}: ${verdict(ok)})`,
      { 'push p99': line.push99, 'pull p99': line.pull99 },
    );
  }
  if (out.start) {
    const m = median(out.start.times);
    add(
      '7',
      `7. start to serving with a ${mib(out.start.bytes)} database${out.start.complete ? '' : ' (short of 1 GiB: building stopped at its time limit)'}: median ${ms(m)}  (goal ≤ 1 s: ${verdict(m <= 1000)})  runs: ${runs(out.start.times)}`,
      { median: m },
    );
  } else missing('7', '7. start with a 1 GiB database');
  if (out.firstPush) {
    const body = big.bytes;
    const growth = (out.firstPush.peakKb - out.firstPush.idleKb) * KIB;
    const identicalPeak = Math.max(...(out.identical ?? []).map((r) => r.peakKb), 0) * KIB;
    const identicalGrowth = Math.max(...(out.identical ?? []).map((r) => r.peakKb - r.idleKb), 0) * KIB;
    add(
      '8',
      `8. resident memory during the 220,000-record push: peak ${mib(out.firstPush.peakKb * KIB)}, ${mib(growth)} over ${mib(out.firstPush.idleKb * KIB)} idle = ${(growth / body).toFixed(2)}× the body (first push, all rows written); identical push peak ${mib(identicalPeak)}, ${mib(identicalGrowth)} over idle = ${(identicalGrowth / body).toFixed(2)}×  (goal ≤ 3× the body: ${verdict(Math.max(growth, identicalGrowth) <= 3 * body)})`,
      { 'growth over idle': Math.max(growth, identicalGrowth) },
    );
  } else missing('8', '8. memory during the big push');
  for (const instances of kind.postgres ? [1, 2] : [1]) {
    const key = `9-${instances}`;
    const line = out.parallel.find((l) => l.instances === instances);
    const what = `9. ${PARALLEL_USERS} users pushing 10 records back to back, ${instances} instance${instances > 1 ? 's on one database, clients spread over both' : ''}`;
    if (!line) {
      missing(key, what);
      continue;
    }
    add(
      key,
      `${what}, ${SECONDS} s: ${line.perSecond.toFixed(0)} pushes/s (${line.pushes}), p50 ${ms(line.p50)} p99 ${ms(line.p99)}, errors ${line.errors}${line.share === null ? '' : `; PostgreSQL executing statements (pg_stat_statements total_exec_time over the run): ${ms(line.databaseMs / Math.max(1, line.pushes))} a push = ${(100 * line.share).toFixed(0)}% of the pushes' summed client time`}  (goal no errors: ${verdict(line.errors === 0)})`,
      { 'pushes/s': line.perSecond, p99: line.p99 },
    );
  }
  for (const note of [...out.failures, ...out.notes]) add('note', `note: ${note}`);
  return lines;
}

/** PostgreSQL's figure set against SQLite's: each value within 2× (pushes/s at least half). */
function against(line, reference) {
  const parts = [];
  let ok = true;
  for (const [name, value] of Object.entries(line.values)) {
    const base = reference.values[name];
    if (!Number.isFinite(value) || !Number.isFinite(base) || base <= 0) continue;
    const higher = name === 'pushes/s';
    const ratio = value / base;
    ok &&= higher ? ratio >= 0.5 : ratio <= 2;
    parts.push(`${name} ${ratio.toFixed(2)}×`);
  }
  if (parts.length === 0) return line.text;
  return `${line.text}  [vs SQLite: ${parts.join(', ')} (goal within 2×: ${verdict(ok)})]`;
}

console.log(`uptime: ${execFileSync('uptime', { encoding: 'utf8' }).trim()}`);
let started = performance.now();
/**
 * The big library's push bodies (data part only), made once: as it is, and after each run's 10
 * changed records. The records themselves are dropped afterwards: a heap of 220,000 objects
 * would make every collection in this client slow and its timings with it.
 */
async function bigBodies() {
  const data = await makeLibrary(10000, 20);
  const big = {
    records: recordCount(data),
    shape: `${count(data.conversations.length)} conversations, ${count(data.messages.length)} messages, ${count(data.parked.length)} parked drafts`,
    body: Buffer.from(`{"data":${JSON.stringify(data)}`),
    changed: [],
  };
  big.bytes = withBase(big.body, 0).length;
  // Ten records change per run, with a time later than any in the library.
  for (let run = 1; run <= RUNS; run++) {
    const picks = [
      ...[0, 1, 2].map((k) => data.conversations[k * 3331 + 7]),
      ...[0, 1, 2, 3].map((k) => data.messages[k * 49_999 + 11]),
      ...[0, 1, 2].map((k) => data.parked[k * 3331 + 5]),
    ];
    for (const [k, record] of picks.entries()) {
      record.updatedAt = Date.UTC(2026, 0, 1) + run * 1000 + k;
      if (typeof record.content === 'string')
        record.content = `${record.content.replace(/ \(run \d+\)$/, '')} (run ${run})`;
      else record.title = `${String(record.title).replace(/ \(run \d+\)$/, '')} (run ${run})`;
    }
    big.changed.push(Buffer.from(`{"data":${JSON.stringify(data)}`));
  }
  return big;
}

const big = await bigBodies();
const loadedData = await makeLibrary(1000, 18, 7);
const loaded = { records: recordCount(loadedData), body: jsonBody({ data: loadedData, baseVer: 0 }) };
const small = await makeLibrary(1, 8, 9);
const deviceLibraries = [await makeLibrary(50, 18, 11), await makeLibrary(500, 18, 12)];
console.log(
  `big library: ${big.shape} = ${count(big.records)} records, push body ${mib(big.bytes)} (${count(big.bytes)} bytes); bodies made in ${((performance.now() - started) / 1000).toFixed(1)} s`,
);

const results = new Map();
try {
  for (const kind of KINDS) {
    if (!kind.present()) {
      console.log(
        kind.key === 'account-service'
          ? '== the old Node service (tools/account-service) is gone: skipped'
          : `== ${kind.name} is not built (cmake -S server -B build/server && cmake --build build/server): skipped`,
      );
      continue;
    }
    if (kind.postgres) {
      try {
        const url = startCluster();
        console.log(`== a throw-away PostgreSQL server for the run: ${url}`);
      } catch (error) {
        console.log(
          `== ${kind.name}: no PostgreSQL server could be started (${String(error.stderr || error.message)
            .trim()
            .split('\n')
            .at(-1)}): skipped`,
        );
        continue;
      }
    }
    started = performance.now();
    console.log(
      `== ${kind.name} (${kind.key}), load ${loadavg()
        .map((l) => l.toFixed(2))
        .join(' ')}`,
    );
    const out = { devices: [], parallel: [], failures: [], notes: [] };
    results.set(kind, out);
    await step(out, `${kind.key} big library`, () => bigLibrary(kind, big, out));
    await step(out, `${kind.key} small user`, () => smallBesideBig(kind, small, loaded, out));
    for (const library of deviceLibraries) {
      await step(out, `${kind.key} devices`, () => devices(kind, library, out));
    }
    for (const instances of kind.postgres ? [1, 2] : [1]) {
      await step(out, `${kind.key} parallel pushes`, () => parallelPushes(kind, instances, small, out));
    }
    await step(out, `${kind.key} start`, () =>
      kind.postgres ? startWithPostgresDatabase(kind, big, out) : startWithDatabase(kind, big, out),
    );
    console.log(`  [${kind.key}] done in ${((performance.now() - started) / 1000).toFixed(0)} s`);
  }
} finally {
  removeCluster();
}

console.log('== summary');
const reference = [...results].find(([kind]) => kind.key === 'kesto-sync')?.[1];
const referenceLines = reference
  ? summary(
      KINDS.find((kind) => kind.key === 'kesto-sync'),
      reference,
      big,
    )
  : [];
const postgres = [...results].find(([kind]) => kind.postgres);
const postgresLines = postgres ? summary(postgres[0], postgres[1], big) : [];
for (const [kind, out] of results) {
  if (kind.key === 'kesto-sync' || kind.postgres) continue;
  for (const line of summary(kind, out, big)) console.log(line.text);
}
// kesto-sync on SQLite and on PostgreSQL, figure by figure on adjacent lines.
const keys = [
  ...new Set([...referenceLines, ...postgresLines].map((line) => line.key).filter((key) => key !== 'note')),
];
keys.sort((a, b) => a.localeCompare(b, 'en', { numeric: true }));
for (const key of keys) {
  const mine = referenceLines.find((line) => line.key === key);
  if (mine) console.log(mine.text);
  const theirs = postgresLines.find((line) => line.key === key);
  // Two instances on one database are set against SQLite's one.
  const base = referenceLines.find((line) => line.key === (key === '9-2' ? '9-1' : key));
  if (theirs) console.log(base ? against(theirs, base) : theirs.text);
}
for (const line of [...referenceLines, ...postgresLines]) if (line.key === 'note') console.log(line.text);
console.log(
  `machine: ${cpus().length} cores, load ${loadavg()
    .map((l) => l.toFixed(2))
    .join(' ')}`,
);
