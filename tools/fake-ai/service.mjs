// A fake OpenAI-compatible AI service for tests and for trying AI polish by hand. Loopback only.
// Chat answers are picked by the model name (chat.mjs), model listings by the key (models.mjs).
import { createServer } from 'node:http';
import { chatAnswer } from './chat.mjs';
import { listingAnswer, listingKey, listingKind } from './models.mjs';

const LOOPBACK = new Set(['127.0.0.1', '::1', 'localhost']);
const CHUNK = 64 * 1024;

const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-methods': 'GET, POST, OPTIONS',
  'access-control-allow-headers':
    'authorization, content-type, accept, x-api-key, x-goog-api-key, anthropic-version, anthropic-dangerous-direct-browser-access',
  'access-control-max-age': '600',
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    req.on('data', (part) => parts.push(part));
    req.on('end', () => resolve(Buffer.concat(parts).toString('utf8')));
    req.on('error', reject);
  });
}

function parseJsonObject(text) {
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

/** Writes a body in pieces without a content-length, stopping quietly if the client goes away. */
async function writeChunked(res, body) {
  const bytes = Buffer.from(body, 'utf8');
  for (let at = 0; at < bytes.length && !res.destroyed; at += CHUNK) {
    if (!res.write(bytes.subarray(at, at + CHUNK))) {
      await new Promise((resolve) => {
        res.once('drain', resolve);
        res.once('close', resolve);
      });
    }
  }
  res.end();
}

/**
 * Starts the service on a loopback port (0 picks a free one).
 * @param {{ host?: string, port?: number, slowMs?: number, log?: (line: string) => void }} [options]
 */
export async function startFakeAiService(options = {}) {
  const host = options.host ?? '127.0.0.1';
  if (!LOOPBACK.has(host)) throw new Error(`fake AI service listens on loopback only, not ${host}`);
  let slowMs = options.slowMs ?? 3000;
  const requests = [];
  const sockets = new Set();

  async function handle(req, res) {
    const url = new URL(req.url ?? '/', 'http://fake.invalid');
    const text = req.method === 'POST' ? await readBody(req) : '';
    const entry = {
      method: req.method ?? '',
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: { ...req.headers },
      body: parseJsonObject(text),
    };
    requests.push(entry);
    options.log?.(`${entry.method} ${req.url}`);

    if (req.method === 'OPTIONS') {
      res.writeHead(204, CORS).end();
      return;
    }
    if (req.method === 'POST' && url.pathname.endsWith('/chat/completions')) {
      const key = /^Bearer (.*)$/.exec(req.headers.authorization ?? '')?.[1] ?? '';
      const answer =
        key === '' || key.startsWith('sk-bad')
          ? { status: 401, json: { error: { message: 'invalid key' } } }
          : chatAnswer(entry.body, { slowMs });
      if (answer.delay) await sleep(answer.delay);
      if (res.destroyed) return;
      const body = answer.text ?? JSON.stringify(answer.json);
      res.writeHead(answer.status, { ...CORS, 'content-type': 'application/json; charset=utf-8' });
      if (answer.bodyDelay) {
        res.flushHeaders();
        await sleep(answer.bodyDelay);
      }
      if (!res.destroyed) res.end(body);
      return;
    }
    if (req.method === 'GET' && url.pathname.endsWith('/models')) {
      const key = listingKey(req.headers);
      if (key === '' || key.startsWith('sk-bad')) {
        res.writeHead(401, { ...CORS, 'content-type': 'application/json' }).end('{"error":"invalid key"}');
        return;
      }
      const kind = listingKind(url.pathname, url.searchParams, req.headers);
      const answer = listingAnswer(kind, key, url.searchParams);
      if (answer.slow) await sleep(slowMs);
      if (res.destroyed) return;
      const headers = { ...CORS, 'content-type': 'application/json; charset=utf-8' };
      if (answer.chunked) {
        res.writeHead(answer.status, headers);
        await writeChunked(res, answer.body);
      } else {
        headers['content-length'] = String(Buffer.byteLength(answer.body));
        res.writeHead(answer.status, headers).end(answer.body);
      }
      return;
    }
    res.writeHead(404, { ...CORS, 'content-type': 'application/json' }).end('{"error":"not found"}');
  }

  const server = createServer((req, res) => {
    handle(req, res).catch((error) => {
      options.log?.(`[fake-ai] ${error}`);
      if (!res.headersSent) res.writeHead(500, CORS);
      res.end();
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, host, resolve);
  });
  const address = server.address();
  const shownHost = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  const origin = `http://${shownHost}:${address.port}`;

  return {
    origin,
    /** Base URL to type into the workbench: the chat endpoint is `${baseUrl}/chat/completions`. */
    baseUrl: `${origin}/v1`,
    /** Every request received, oldest first (CORS preflights included, with method OPTIONS). */
    requests,
    /** Requests other than CORS preflights. */
    traffic: () => requests.filter((r) => r.method !== 'OPTIONS'),
    setSlowMs(ms) {
      slowMs = ms;
    },
    reset() {
      requests.length = 0;
    },
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
