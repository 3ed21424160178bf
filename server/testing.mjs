// Test helper: the real kesto-sync binary on a free loopback port, in a temporary data folder,
// with the SMS codes it logs kept at hand. Tests of the page and of the service itself use it.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const SYNC_BINARY = process.env.KESTO_SYNC_BIN ?? resolve(here, '..', 'build', 'server', 'kesto-sync');

const READY = /^\[kesto-sync\] listening on (http:\/\/\S+)/;
const SMS = /^\[sms\] (\d+) code (\d{6})$/;
const REQUEST = /^\[kesto-sync\] (GET|POST|OPTIONS|PUT|DELETE|PATCH|HEAD) (\S+) \d+/;

let databasesMade = 0;
/** psql on the test PostgreSQL server, quietly. */
const psql = (server, sql) =>
  execFileSync('psql', [server, '-qAtc', sql], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env: { ...process.env, PGOPTIONS: '-c client_min_messages=warning' },
  });

/**
 * With KESTO_SYNC_TEST_STORAGE=postgresql, a service given no storage of its own keeps its data in
 * a new database on the PostgreSQL server at $KESTO_SYNC_TEST_POSTGRES_URL (server/tests/pg-cluster.sh
 * start DIR prints one), so the same suites run on either storage. Answers its name, or null.
 */
function testDatabase(dataFile, args) {
  if (process.env.KESTO_SYNC_TEST_STORAGE !== 'postgresql' || dataFile || args.includes('--database'))
    return null;
  const server = process.env.KESTO_SYNC_TEST_POSTGRES_URL;
  if (!server) throw new Error('KESTO_SYNC_TEST_STORAGE=postgresql needs KESTO_SYNC_TEST_POSTGRES_URL');
  databasesMade += 1;
  const name = `kesto_test_${process.pid}_${databasesMade}`;
  psql(server, `DROP DATABASE IF EXISTS ${name} WITH (FORCE)`);
  psql(server, `CREATE DATABASE ${name}`);
  return name;
}

function databaseAddress(name) {
  const address = new URL(process.env.KESTO_SYNC_TEST_POSTGRES_URL);
  address.pathname = `/${name}`;
  return address.href;
}

function launch(binary, args, lines, codes) {
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const ready = new Promise((resolveReady, rejectReady) => {
    const failed = (why) =>
      rejectReady(new Error(`kesto-sync did not start: ${why}\n${lines.slice(-20).join('\n')}`));
    const timer = setTimeout(() => failed('no "listening" line within 10 s'), 10_000);
    child.once('error', (error) => {
      clearTimeout(timer);
      failed(error.message);
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      failed(`exited with ${code ?? signal}`);
    });
    for (const stream of [child.stdout, child.stderr]) {
      createInterface({ input: stream }).on('line', (line) => {
        lines.push(line);
        const sms = SMS.exec(line);
        if (sms) codes.set(sms[1], sms[2]);
        const up = READY.exec(line);
        if (up) {
          clearTimeout(timer);
          resolveReady(up[1]);
        }
      });
    }
  });
  const exited = new Promise((resolveExit) =>
    child.once('exit', (code, signal) => resolveExit({ code, signal })),
  );
  return { child, ready, exited };
}

/**
 * Starts kesto-sync. `port` 0 (the default) takes any free port; `dataFile` defaults to a
 * database in a temporary folder that close() removes; `origins` are the page origins it admits
 * (any by default); `args` are extra flags. Sign-in budgets are lifted unless `args` set them
 * or `budgets` is 'default' (the binary's own).
 */
export async function startTestService({
  port = 0,
  dataFile,
  origins = ['*'],
  args = [],
  budgets = 'lifted',
  binary = SYNC_BINARY,
} = {}) {
  if (!existsSync(binary)) {
    throw new Error(
      `kesto-sync is not built at ${binary} (cmake -S server -B build/server && cmake --build build/server)`,
    );
  }
  const scratch = dataFile ? null : mkdtempSync(join(tmpdir(), 'kesto-sync-test-'));
  const file = dataFile ?? join(scratch, 'account.sqlite');
  const database = testDatabase(dataFile, args);
  let storageArgs = database ? ['--database', databaseAddress(database)] : [];
  const codes = new Map();
  const lines = [];
  let boundPort = port;
  let running;

  async function boot() {
    const budgetArgs =
      budgets === 'default' || args.some((arg) => /^--(sends|logins)-/.test(arg))
        ? []
        : [
            ...['--sends-per-address', '100000', '--logins-per-address', '100000'],
            ...['--sends-total', '100000', '--logins-total', '100000'],
          ];
    const allowed = origins.flatMap((origin) => ['--origin', origin]);
    running = launch(
      binary,
      [
        '--host',
        '127.0.0.1',
        '--port',
        String(boundPort),
        '--data',
        file,
        ...storageArgs,
        ...allowed,
        ...budgetArgs,
        ...args,
      ],
      lines,
      codes,
    );
    const url = await running.ready;
    // A restart keeps the port, so a client that knows the address keeps working.
    boundPort = Number(new URL(url).port);
    return url;
  }
  const url = await boot();

  async function call(method, path, { token, body, contentType = 'application/json', headers = {} } = {}) {
    const sent = { ...headers };
    if (token) sent.Authorization = `Bearer ${token}`;
    if (body !== undefined) sent['Content-Type'] = contentType;
    const response = await fetch(`${url}${path}`, {
      method,
      headers: sent,
      body:
        body === undefined
          ? undefined
          : typeof body === 'string' || body instanceof Uint8Array
            ? body
            : JSON.stringify(body),
    });
    const text = await response.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: response.status, body: json, headers: response.headers };
  }

  // The code's log line travels through a pipe and may be read after the answer to the send
  // has arrived, so a test that just asked for a code waits for its line.
  async function codeFor(phone) {
    for (let waited = 0; waited < 5000; waited += 10) {
      const code = codes.get(phone);
      if (code) return code;
      await new Promise((resolveWait) => setTimeout(resolveWait, 10));
    }
    throw new Error(`no "[sms] ${phone} code …" line was logged`);
  }

  async function stop(signal) {
    const { child, exited } = running;
    if (child.exitCode === null && child.signalCode === null) child.kill(signal);
    return exited;
  }

  return {
    url,
    dataFile: file,
    codes,
    lines,
    call,
    get pid() {
      return running.child.pid;
    },
    codeFor,
    /** Requests a code and signs in with it; answers {token, user}. */
    async signIn(phone) {
      codes.delete(phone);
      await call('POST', '/account/auth/sms/send', { body: { phone } });
      // The code's log line and the answer travel apart: the answer may be read first.
      for (const until = Date.now() + 5000; !codes.has(phone) && Date.now() < until; )
        await new Promise((resolve) => setTimeout(resolve, 5));
      const answer = await call('POST', '/account/auth/sms/login', {
        body: { phone, code: await codeFor(phone) },
      });
      return answer.body.data.data;
    },
    /** The requests the service has answered, as "METHOD /path". */
    requests: () => lines.flatMap((line) => REQUEST.exec(line)?.slice(1, 3).join(' ') ?? []),
    /** Sends a signal and answers how the process ended. */
    kill: (signal = 'SIGKILL') => stop(signal),
    /** Starts the binary again on the same port and database (after kill or on its own). */
    async restart() {
      await stop('SIGTERM');
      await boot();
    },
    /**
     * Restarts the service on a database file that is not a database: it keeps answering, and
     * every call that needs the database answers 503 service_unavailable.
     */
    async breakStorage() {
      await stop('SIGTERM');
      if (database) {
        // A database that does not exist: the service starts, and answers 503 until it does.
        storageArgs = ['--database', databaseAddress(`${database}_missing`)];
        await boot();
        return;
      }
      for (const suffix of ['-wal', '-shm']) rmSync(`${file}${suffix}`, { force: true });
      writeFileSync(file, Buffer.alloc(8192, 0x5a));
      await boot();
    },
    async close() {
      await stop('SIGTERM');
      if (database)
        psql(process.env.KESTO_SYNC_TEST_POSTGRES_URL, `DROP DATABASE IF EXISTS ${database} WITH (FORCE)`);
      if (scratch) rmSync(scratch, { recursive: true, force: true });
    },
  };
}
