// HTTP for the sync service benchmark: node:http on keep-alive agents. A call is timed from the
// moment its request starts (its body already serialised) to the last byte of the answer.
import http from 'node:http';

/** An agent that keeps its connections open between calls; one socket unless told otherwise. */
export function keepAliveAgent(sockets = 1) {
  return new http.Agent({ keepAlive: true, maxSockets: sockets });
}

/** Failures of a kept-alive connection the service closed just as it was reused. */
const STALE_CONNECTION = new Set(['ECONNRESET', 'EPIPE']);

function attempt(agent, url, { method, headers, body, timeoutMs }, started) {
  return new Promise((resolve, reject) => {
    const request = http.request(url, { method, headers, agent }, (response) => {
      const chunks = [];
      let size = 0;
      response.on('data', (chunk) => {
        chunks.push(chunk);
        size += chunk.length;
      });
      response.on('end', () =>
        resolve({
          status: response.statusCode,
          body: Buffer.concat(chunks, size),
          ms: performance.now() - started,
        }),
      );
      response.on('error', reject);
    });
    request.setTimeout(timeoutMs, () => request.destroy(new Error(`no answer within ${timeoutMs} ms`)));
    request.on('error', (error) => {
      error.reusedSocket = request.reusedSocket;
      reject(error);
    });
    request.end(body);
  });
}

/**
 * One call. `body` is a Buffer (sent as JSON); answers {status, body: Buffer, ms, resent}. A call
 * on a kept-alive connection that the service closed meanwhile is sent once more on a new one, as
 * browsers do (`resent` says so; its time counts from the first try). Rejects on any other network
 * failure or after `timeoutMs` without an answer.
 */
export async function call(agent, url, { method = 'GET', token, body, timeoutMs = 300_000 } = {}) {
  const headers = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    headers['Content-Length'] = body.length;
  }
  const started = performance.now();
  const options = { method, headers, body, timeoutMs };
  try {
    return { ...(await attempt(agent, url, options, started)), resent: false };
  } catch (error) {
    if (!error.reusedSocket || !STALE_CONNECTION.has(error.code)) throw error;
    return { ...(await attempt(agent, url, options, started)), resent: true };
  }
}

/** The answer's JSON, or undefined when it is not JSON. */
export function json(answer) {
  try {
    return JSON.parse(answer.body.toString('utf8'));
  } catch {
    return undefined;
  }
}

/** A JSON value as a request body. */
export function jsonBody(value) {
  return Buffer.from(JSON.stringify(value));
}
