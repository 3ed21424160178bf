// The sync services under the benchmark, each started as its own process on loopback on a data
// file (or a PostgreSQL database) of its own, with its stdout read for the SMS codes and the
// request log lines.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { call, json, jsonBody, keepAliveAgent } from './http.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const OLD_SERVICE = join(ROOT, 'tools', 'account-service', 'server.mjs');
export const BINARY = process.env.KESTO_SYNC_BIN ?? join(ROOT, 'build', 'server', 'kesto-sync');

/** How each service is started and how it says it serves. */
export const KINDS = [
  {
    key: 'account-service',
    name: 'old Node service',
    present: () => existsSync(OLD_SERVICE),
    command: (port, dataFile) => [
      process.execPath,
      [OLD_SERVICE, '--port', String(port), '--data', dataFile],
    ],
    ready: /^\[account-service\] listening on (http:\/\/\S+)/,
  },
  {
    key: 'kesto-sync',
    name: 'kesto-sync',
    present: () => existsSync(BINARY),
    command: (port, dataFile) => [BINARY, ['--port', String(port), '--data', dataFile, ...binaryFlags()]],
    ready: /^\[kesto-sync\] listening on (http:\/\/\S+)/,
    health: '/healthz',
  },
  {
    // The same binary on a database of the benchmark's PostgreSQL server: `dataFile` is its address.
    key: 'kesto-sync-pg',
    name: 'kesto-sync on PostgreSQL',
    postgres: true,
    present: () => existsSync(BINARY),
    command: (port, url) => [BINARY, ['--port', String(port), '--database', url, ...binaryFlags()]],
    ready: /^\[kesto-sync\] listening on (http:\/\/\S+)/,
    health: '/healthz',
  },
];

let flags;
/**
 * The sign-in budgets lifted for the benchmark, where the binary offers a flag for them: the
 * benchmark signs in far more sessions from one address within the hour than a person would.
 */
export function binaryFlags() {
  if (flags) return flags;
  let help = '';
  try {
    help = execFileSync(BINARY, ['--help'], { encoding: 'utf8' });
  } catch (error) {
    help = `${error.stdout ?? ''}`;
  }
  flags = ['--sends-per-address', '--logins-per-address', '--sends-total']
    .filter((flag) => help.includes(flag))
    .flatMap((flag) => [flag, '1000000']);
  return flags;
}

const SMS = /^\[sms\] (\d+) code (\d{6})$/;
// kesto-sync adds the time the request's body took to arrive: "… 200 812ms (body 75ms)".
const REQUEST =
  /^\[(?:kesto-sync|account-service)\] (GET|POST|OPTIONS) (\S+) (\d{3}) (\d+)ms(?: \(body (\d+)ms\))?$/;

export class RateLimited extends Error {}

/** Services still running: a bench that ends early (a failure, Ctrl-C) leaves none behind. */
const running = new Set();
function killRunning() {
  for (const child of running) child.kill('SIGKILL');
}
process.on('exit', killRunning);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    killRunning();
    process.exit(130);
  });
}

/** A fresh folder under /tmp for one service's data; remove() deletes it. */
export function scratchFolder(label) {
  const dir = mkdtempSync(join(tmpdir(), `kesto-bench-server-${label}-`));
  return {
    dir,
    file: join(dir, 'account.sqlite'),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

/** A free loopback port (for a start timed before the service can say which port it took). */
export function freePort() {
  return new Promise((resolvePort, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolvePort(port));
    });
  });
}

let phones = 0;
/** A mainland mobile number not used before in this run. */
export function nextPhone() {
  phones += 1;
  return `138${String(phones).padStart(8, '0')}`;
}

/**
 * Starts `kind` on `dataFile`. Answers the running service: url, pid, its output lines, sign-in,
 * the logged time of a request, stop(). `startedAt` and `readyAt` (performance.now()) bracket the
 * start up to the "listening" line.
 */
export async function startService(kind, { dataFile, port = 0, readyTimeoutMs = 120_000 } = {}) {
  const [command, args] = kind.command(port, dataFile);
  const startedAt = performance.now();
  const child = spawn(command, args, { cwd: ROOT, stdio: ['ignore', 'pipe', 'pipe'] });
  running.add(child);
  const lines = [];
  const codes = new Map();
  const listeners = new Set();
  let readyAt = null;
  const exited = new Promise((done) =>
    child.once('exit', (code, signal) => {
      running.delete(child);
      done({ code, signal });
    }),
  );
  const url = await new Promise((resolveUrl, reject) => {
    const failed = (why) => {
      child.kill('SIGKILL');
      reject(new Error(`${kind.name} did not start: ${why}\n${lines.slice(-20).join('\n')}`));
    };
    const timer = setTimeout(() => failed(`no "listening" line within ${readyTimeoutMs} ms`), readyTimeoutMs);
    child.once('error', (error) => failed(error.message));
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      failed(`exited with ${code ?? signal}`);
    });
    for (const stream of [child.stdout, child.stderr]) {
      createInterface({ input: stream }).on('line', (line) => {
        lines.push(line);
        const sms = SMS.exec(line);
        if (sms) codes.set(sms[1], sms[2]);
        for (const listener of listeners) listener(line);
        const up = kind.ready.exec(line);
        if (up && readyAt === null) {
          readyAt = performance.now();
          clearTimeout(timer);
          resolveUrl(up[1]);
        }
      });
    }
  });
  const agent = keepAliveAgent();

  /** Waits for an output line that `test` accepts (looking back from line `from`). */
  function waitLine(test, from = 0, timeoutMs = 10_000) {
    const seen = lines.slice(from).find(test);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolveLine, reject) => {
      const listener = (line) => {
        if (!test(line)) return;
        listeners.delete(listener);
        clearTimeout(timer);
        resolveLine(line);
      };
      const timer = setTimeout(() => {
        listeners.delete(listener);
        reject(new Error(`no such line within ${timeoutMs} ms`));
      }, timeoutMs);
      listeners.add(listener);
    });
  }

  async function post(path, value, token) {
    return call(agent, `${url}${path}`, { method: 'POST', body: jsonBody(value), token });
  }

  return {
    kind,
    url,
    pid: child.pid,
    lines,
    startedAt,
    readyAt,
    exited,
    /** How the process ended, or null while it runs. */
    ended: () => child.exitCode ?? child.signalCode,
    /** Signs in with a new code for `phone`; answers the session's token. */
    async signIn(phone) {
      codes.delete(phone);
      // Only a code line logged after this request counts: an earlier sign-in's code is spent.
      const from = lines.length;
      const sent = await post('/account/auth/sms/send', { phone });
      if (sent.status === 429) throw new RateLimited(`code for ${phone}: 429 ${sent.body}`);
      if (sent.status !== 200) throw new Error(`code for ${phone}: ${sent.status} ${sent.body}`);
      await waitLine((line) => SMS.exec(line)?.[1] === phone, from);
      const answer = await post('/account/auth/sms/login', { phone, code: codes.get(phone) });
      if (answer.status === 429) throw new RateLimited(`login of ${phone}: 429 ${answer.body}`);
      const token = json(answer)?.data?.data?.token;
      if (answer.status !== 200 || typeof token !== 'string') {
        throw new Error(`login of ${phone}: ${answer.status} ${answer.body}`);
      }
      return token;
    },
    /**
     * The time the service logged for the first `METHOD path` request at or after line `from`, with
     * the part its body took to arrive where the service says (NaN where it does not).
     */
    async logged(method, path, from) {
      const line = await waitLine((text) => {
        const match = REQUEST.exec(text);
        return match !== null && match[1] === method && match[2] === path;
      }, from);
      const match = REQUEST.exec(line);
      return { ms: Number(match[4]), bodyMs: match[5] === undefined ? Number.NaN : Number(match[5]) };
    },
    /** Stops it with SIGTERM (SIGKILL after 60 s); answers how it ended. */
    async stop() {
      agent.destroy();
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 60_000);
      const end = await exited;
      clearTimeout(timer);
      return end;
    },
  };
}
