// A network link of a given speed in front of a loopback service: answers reach the page no
// faster than a real connection would carry them (loopback delivers a whole library's pull in a
// burst no network does). Requests pass through at once; CORS headers are the service's own.
import http from 'node:http';
import { setTimeout as sleep } from 'node:timers/promises';

const PIECE = 64 * 1024;

/** Starts the link on `port` towards `target` (http://host:port); answers { url, close() }. */
export async function startLink(port, target, megabitsPerSecond) {
  const bytesPerMs = (megabitsPerSecond * 1e6) / 8 / 1000;
  const server = http.createServer((request, response) => {
    const headers = { ...request.headers };
    delete headers.host;
    const upstream = http.request(
      new URL(request.url, target),
      { method: request.method, headers },
      async (answer) => {
        response.writeHead(answer.statusCode, answer.headers);
        let nextAt = performance.now();
        for await (const chunk of answer) {
          for (let at = 0; at < chunk.length; at += PIECE) {
            const piece = chunk.subarray(at, at + PIECE);
            const wait = nextAt - performance.now();
            if (wait > 1) await sleep(wait);
            nextAt = Math.max(nextAt, performance.now()) + piece.length / bytesPerMs;
            if (!response.write(piece)) await new Promise((resolve) => response.once('drain', resolve));
          }
        }
        response.end();
      },
    );
    upstream.on('error', () => response.destroy());
    request.pipe(upstream);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
