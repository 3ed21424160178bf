// Shared by the service tests: plain HTTP calls with full control over headers, source address and
// connection, streamed bodies, and the process facts (memory) the tests look at.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let lastHost = 1;
/**
 * A loopback source address of its own (127.0.0.2 … 127.0.0.254): limits kept per client address
 * do not mix up calls that stand for different people. Tests that exhaust a budget on purpose use
 * 127.0.1.x and beyond.
 */
export function freshAddress() {
  lastHost = lastHost >= 254 ? 2 : lastHost + 1;
  return `127.0.0.${lastHost}`;
}

/**
 * One call. `body` is sent as given (string or bytes; an object is sent as JSON); `contentType`
 * null sends none. Answers status, headers, the raw text, the parsed JSON (if any) and the socket.
 */
export function send(
  service,
  method,
  path,
  { token, body, contentType = 'application/json', headers = {}, agent, localAddress } = {},
) {
  const url = new URL(path, service.url);
  const sent = { ...headers };
  if (token !== undefined) sent.Authorization = `Bearer ${token}`;
  let bytes;
  if (body !== undefined) {
    bytes =
      typeof body === 'string' || body instanceof Uint8Array
        ? Buffer.from(body)
        : Buffer.from(JSON.stringify(body));
    if (contentType !== null) sent['Content-Type'] = contentType;
    sent['Content-Length'] = bytes.length;
  }
  return new Promise((resolve, reject) => {
    const call = httpRequest(
      {
        host: url.hostname,
        port: url.port,
        path: url.pathname + url.search,
        method,
        headers: sent,
        agent: agent ?? false,
        localAddress,
      },
      (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('error', reject);
        response.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let json;
          try {
            json = JSON.parse(text);
          } catch {
            json = undefined;
          }
          resolve({
            status: response.statusCode,
            headers: response.headers,
            text,
            body: json,
            socket: call.socket,
          });
        });
      },
    );
    call.on('error', reject);
    call.end(bytes);
  });
}

/** Asserts an answer is the envelope's refusal with this status and code, sent as JSON. */
export function assertRefusal(answer, status, error, what = '') {
  assert.equal(answer.status, status, `${what} status (body ${answer.text?.slice(0, 200)})`);
  assert.match(answer.headers['content-type'] ?? '', /^application\/json\b/i, `${what} content type`);
  assert.deepEqual(answer.body, { success: false, error }, `${what} body`);
}

/** Asserts a successful envelope and answers its data. */
export function dataOf(answer, what = '') {
  assert.equal(answer.status, 200, `${what} status (body ${answer.text?.slice(0, 200)})`);
  assert.match(answer.headers['content-type'] ?? '', /^application\/json\b/i, `${what} content type`);
  assert.equal(answer.body?.success, true, `${what} envelope`);
  return answer.body.data;
}

/** The code the service logged for this phone, waiting a little for its log line. */
export async function loggedCode(service, phone) {
  for (let waited = 0; waited < 3000; waited += 10) {
    const code = service.codes.get(phone);
    if (code) return code;
    await sleep(10);
  }
  throw new Error(`no "[sms] ${phone} code …" line was logged`);
}

/** Signs in from a source address of its own; answers {token, user}. */
export async function signIn(service, phone) {
  const localAddress = freshAddress();
  service.codes.delete(phone);
  dataOf(
    await send(service, 'POST', '/account/auth/sms/send', { body: { phone }, localAddress }),
    'code sent',
  );
  const code = await loggedCode(service, phone);
  const login = await send(service, 'POST', '/account/auth/sms/login', {
    body: { phone, code },
    localAddress,
  });
  const verdict = dataOf(login, 'login');
  assert.equal(verdict.success, true, `login verdict ${JSON.stringify(verdict)}`);
  return verdict.data;
}

/** The service process's resident memory now and at its peak, in KiB. */
export function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1]);
  return { rss: field('VmRSS'), peak: field('VmHWM') };
}

/**
 * Sends a request whose body streams in `chunk`-sized pieces every `everyMs`, until the service
 * answers or closes, or until `maxBytes` of body went out and no answer followed. `head` is the request line and headers
 * without the blank line. Answers {status, body, sentBytes, closed}.
 */
export function streamUntilAnswered(service, head, { chunk, everyMs, maxBytes, chunked = false }) {
  const url = new URL(service.url);
  return new Promise((resolve, reject) => {
    const socket = connect({ host: url.hostname, port: Number(url.port) });
    let received = Buffer.alloc(0);
    let sentBytes = 0;
    let answer;
    let timer;
    const finish = (closed) => {
      clearTimeout(timer);
      socket.destroy();
      if (!answer) reject(new Error(`no answer after ${sentBytes} body bytes (closed: ${closed})`));
      else resolve({ ...answer, sentBytes, closed });
    };
    socket.on('data', (data) => {
      received = Buffer.concat([received, data]);
      const end = received.indexOf('\r\n\r\n');
      if (end < 0 || answer) return;
      const headText = received.subarray(0, end).toString('latin1');
      const length = Number(/^content-length:\s*(\d+)/im.exec(headText)?.[1] ?? Number.NaN);
      if (!(received.length >= end + 4 + length)) return;
      const text = received.subarray(end + 4, end + 4 + length).toString('utf8');
      let body;
      try {
        body = JSON.parse(text);
      } catch {
        body = undefined;
      }
      answer = {
        status: Number(/^HTTP\/1\.[01] (\d{3})/.exec(headText)?.[1]),
        contentType: /^content-type:\s*(.*)$/im.exec(headText)?.[1].trim(),
        body,
      };
      // Give the service a moment to close the connection, as it should after refusing a body.
      setTimeout(() => finish(socket.destroyed || socket.readableEnded), 200);
    });
    socket.on('end', () => finish(true));
    socket.on('error', (error) => {
      // Writing to a connection the service already closed; what counts is the answer before it.
      if (answer || error.code === 'EPIPE' || error.code === 'ECONNRESET') finish(true);
      else reject(error);
    });
    const pump = () => {
      if (answer || socket.destroyed) return;
      if (sentBytes >= maxBytes) {
        // All sent: the answer has a little while to come.
        timer = setTimeout(() => finish(false), 2000);
        return;
      }
      const piece = Buffer.alloc(Math.min(chunk, maxBytes - sentBytes), 0x20);
      sentBytes += piece.length;
      socket.write(
        chunked
          ? Buffer.concat([Buffer.from(`${piece.length.toString(16)}\r\n`), piece, Buffer.from('\r\n')])
          : piece,
      );
      timer = setTimeout(pump, everyMs);
    };
    socket.write(`${head}\r\n\r\n`, () => pump());
  });
}

/**
 * The PostgreSQL server the tests may use: the one scripts/test-server.sh started
 * ($KESTO_SYNC_TEST_POSTGRES_URL, its folder in $KESTO_SYNC_TEST_POSTGRES_DIR), else a throw-away
 * one of this process. Answers {url, dir, database(name), stop(), start(), close()}, or {skip}
 * with the reason when PostgreSQL is not installed.
 */
export function testPostgres() {
  const script = new URL('../pg-cluster.sh', import.meta.url).pathname;
  let url = process.env.KESTO_SYNC_TEST_POSTGRES_URL;
  let dir = process.env.KESTO_SYNC_TEST_POSTGRES_DIR;
  let own = false;
  if (!url) {
    dir = mkdtempSync(join(tmpdir(), 'kesto-sync-pg-'));
    const started = spawnSync('bash', [script, 'start', dir, String(process.pid)], { encoding: 'utf8' });
    if (started.status !== 0) {
      rmSync(dir, { recursive: true, force: true });
      const why = started.stderr.trim().split('\n').pop() || `pg-cluster.sh exited ${started.status}`;
      if (started.status === 77) return { skip: why };
      throw new Error(`the test PostgreSQL server did not start: ${why}`);
    }
    url = started.stdout.trim();
    own = true;
  }
  let made = 0;
  const cluster = (command) => {
    if (!dir) throw new Error('KESTO_SYNC_TEST_POSTGRES_DIR is not set: the server cannot be stopped');
    execFileSync('bash', [script, command, dir], { stdio: ['ignore', 'ignore', 'inherit'] });
  };
  return {
    url,
    /** A new empty database on that server; answers its address. */
    database(label) {
      made += 1;
      const name = `kesto_${label}_${process.pid}_${made}`;
      execFileSync('psql', [url, '-qAtc', `CREATE DATABASE ${name}`], {
        stdio: ['ignore', 'ignore', 'inherit'],
      });
      const address = new URL(url);
      address.pathname = `/${name}`;
      return address.href;
    },
    stop: () => cluster('stop'),
    start: () => {
      const started = spawnSync('bash', [script, 'start', dir], { encoding: 'utf8' });
      if (started.status !== 0) throw new Error(`PostgreSQL did not start again: ${started.stderr}`);
    },
    close: () => {
      if (own) cluster('remove');
    },
  };
}
