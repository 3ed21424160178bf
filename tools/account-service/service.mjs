// The account service over HTTP: the account and sync endpoints, every answer in the envelope
// {success, data} or {success: false, error}. Sign-in answers carry their verdict as an inner
// envelope inside a successful outer one (the way a gateway in front of an auth service answers),
// so clients must read both layers.
import { createServer } from 'node:http';
import { createAccounts } from './accounts.mjs';
import { ServiceError } from './errors.mjs';
import { openStorage } from './storage.mjs';
import { createSyncStore } from './syncStore.mjs';

const SMALL_BODY_BYTES = 64 * 1024;
const DELETE_BODY_BYTES = 1024 * 1024;
export const DEFAULT_PUSH_BODY_BYTES = 256 * 1024 * 1024;

function bearerToken(request) {
  const header = request.headers.authorization;
  if (typeof header !== 'string') return null;
  const match = /^Bearer (\S+)$/.exec(header.trim());
  return match ? match[1] : null;
}

/** Reads a JSON object body of at most `limit` bytes; anything else is refused in the envelope's terms. */
async function readJsonObject(request, limit) {
  const type = request.headers['content-type'] ?? '';
  if (!/^application\/json\s*(;|$)/i.test(type)) throw new ServiceError(415, 'unsupported_media_type');
  const declared = Number(request.headers['content-length']);
  if (Number.isFinite(declared) && declared > limit) throw new ServiceError(413, 'body_too_large');
  const chunks = [];
  let size = 0;
  for await (const chunk of request) {
    size += chunk.length;
    if (size > limit) throw new ServiceError(413, 'body_too_large');
    chunks.push(chunk);
  }
  let body;
  try {
    body = JSON.parse(Buffer.concat(chunks, size).toString('utf8'));
  } catch {
    throw new ServiceError(400, 'invalid_json');
  }
  if (typeof body !== 'object' || body === null || Array.isArray(body))
    throw new ServiceError(400, 'invalid_body');
  return body;
}

/**
 * Builds the service on a database file (null: in memory). `log` receives the diagnostic lines,
 * the SMS codes among them; `now` is the clock.
 */
export async function createAccountService({
  dataFile = null,
  log = (line) => console.log(line),
  now = () => Date.now(),
  allowedOrigins = '*',
  maxPushBytes = DEFAULT_PUSH_BODY_BYTES,
} = {}) {
  const storage = await openStorage(dataFile);
  const accounts = createAccounts(storage, { now, log });
  const sync = createSyncStore(storage, { now });

  function sessionOf(request) {
    return accounts.session(bearerToken(request));
  }

  const routes = {
    'GET /account/me': (request) => ({ user: sessionOf(request).user }),
    'POST /account/me/display-name': async (request) => {
      const session = sessionOf(request);
      const body = await readJsonObject(request, SMALL_BODY_BYTES);
      return accounts.setDisplayName(session, body.displayName);
    },
    'POST /account/logout': async (request) => {
      const session = sessionOf(request);
      await readJsonObject(request, SMALL_BODY_BYTES);
      return accounts.logout(session);
    },
    'POST /account/auth/sms/send': async (request) => {
      const body = await readJsonObject(request, SMALL_BODY_BYTES);
      return accounts.sendCode(body.phone);
    },
    'POST /account/auth/sms/login': async (request) => {
      const body = await readJsonObject(request, SMALL_BODY_BYTES);
      try {
        return { success: true, data: accounts.login(body.phone, body.code) };
      } catch (error) {
        if (error instanceof ServiceError && error.status === 400)
          return { success: false, error: error.code };
        throw error;
      }
    },
    'GET /account/sync/pull': (request, url) => {
      const session = sessionOf(request);
      const raw = url.searchParams.get('since');
      const since = raw === null || raw === '' ? 0 : Number(raw);
      if (!Number.isFinite(since) || since < 0) throw new ServiceError(400, 'invalid_since');
      return sync.pull(session.user.id, since);
    },
    'POST /account/sync/push': async (request) => {
      const session = sessionOf(request);
      const body = await readJsonObject(request, maxPushBytes);
      return sync.push(session.user.id, session.id, body.data, body.baseVer);
    },
    'POST /account/sync/delete-conversations': async (request) => {
      const session = sessionOf(request);
      const body = await readJsonObject(request, DELETE_BODY_BYTES);
      return sync.deleteConversations(session.user.id, session.id, body.ids);
    },
  };
  const paths = new Set(Object.keys(routes).map((key) => key.split(' ')[1]));

  function corsHeaders(request) {
    const origin = request.headers.origin;
    if (allowedOrigins === '*') return { 'Access-Control-Allow-Origin': '*' };
    if (typeof origin === 'string' && allowedOrigins.includes(origin)) {
      return { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' };
    }
    return { Vary: 'Origin' };
  }

  function answer(request, response, status, body) {
    const text = JSON.stringify(body);
    response.writeHead(status, {
      ...corsHeaders(request),
      'Content-Type': 'application/json; charset=utf-8',
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
      'Content-Length': Buffer.byteLength(text),
    });
    response.end(text);
  }

  async function handle(request, response) {
    const started = Date.now();
    const url = new URL(request.url ?? '/', 'http://service.invalid');
    let status = 500;
    try {
      if (request.method === 'OPTIONS') {
        status = 204;
        response.writeHead(204, {
          ...corsHeaders(request),
          'Access-Control-Allow-Methods': 'GET, POST',
          'Access-Control-Allow-Headers': 'Authorization, Content-Type',
          'Access-Control-Max-Age': '600',
        });
        response.end();
        return;
      }
      const route = routes[`${request.method} ${url.pathname}`];
      if (!route) {
        throw new ServiceError(
          paths.has(url.pathname) ? 405 : 404,
          paths.has(url.pathname) ? 'method_not_allowed' : 'not_found',
        );
      }
      const data = await route(request, url);
      status = 200;
      answer(request, response, 200, { success: true, data });
    } catch (error) {
      if (error instanceof ServiceError) {
        status = error.status;
      } else {
        status = 500;
        log(`[account-service] ${request.method} ${url.pathname} failed: ${error?.stack ?? error}`);
      }
      const code = error instanceof ServiceError ? error.code : 'internal_error';
      // A body we stopped reading is not drained: the connection closes after this answer.
      if (status === 413) response.setHeader('Connection', 'close');
      answer(request, response, status, { success: false, error: code });
    } finally {
      log(`[account-service] ${request.method} ${url.pathname} ${status} ${Date.now() - started}ms`);
    }
  }

  return {
    handle,
    close: () => storage.close(),
  };
}

/** Starts the service on host:port (port 0: any free port). Answers its base URL and a close function. */
export async function startAccountService({ host = '127.0.0.1', port = 0, ...options } = {}) {
  const service = await createAccountService(options);
  const server = createServer((request, response) => {
    service.handle(request, response);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const address = server.address();
  const shownHost = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  return {
    url: `http://${shownHost}:${address.port}`,
    server,
    /** Closes the database under a running server: every later call fails as the service's own fault. */
    breakStorage: () => service.close(),
    async close() {
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
      try {
        service.close();
      } catch {
        // Already closed.
      }
    },
  };
}
