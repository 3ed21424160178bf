// A GET whose answer is large, read straight off the socket through one 4 MiB buffer (net.Socket's
// onread) and counted, not kept: node:http hands each 64 KiB read to JavaScript as a new Buffer,
// and on a 90 MB answer that (and the collections it brings on) costs this client more time than
// the service spends making the answer. Read this way the answer arrives as fast as curl takes it.
import net from 'node:net';

const READ_BYTES = 4 * 1024 * 1024;
const KEPT_BYTES = 1024;
const CRLF2 = Buffer.from('\r\n\r\n');

/** Parses answer bytes as they come: head, then a body by Content-Length, chunks, or until close. */
class AnswerReader {
  constructor() {
    this.head = Buffer.alloc(0);
    this.status = null;
    this.start = [];
    this.size = 0;
    this.done = false;
  }

  /** Counts the body's bytes; keeps a copy of its start (the read buffer is reused). */
  keep(bytes) {
    if (this.size < KEPT_BYTES) this.start.push(Buffer.from(bytes.subarray(0, KEPT_BYTES - this.size)));
    this.size += bytes.length;
  }

  feed(bytes) {
    let view = bytes;
    if (this.status === null) {
      this.head = Buffer.concat([this.head, view]);
      const end = this.head.indexOf(CRLF2);
      if (end === -1) return;
      const lines = this.head.subarray(0, end).toString('latin1').split('\r\n');
      this.status = Number(lines[0].split(' ')[1]);
      const headers = new Map(
        lines
          .slice(1)
          .map((line) => [
            line.slice(0, line.indexOf(':')).trim().toLowerCase(),
            line.slice(line.indexOf(':') + 1).trim(),
          ]),
      );
      if (/chunked/i.test(headers.get('transfer-encoding') ?? '')) {
        this.mode = 'chunked';
        this.chunk = { state: 'size', line: '', left: 0 };
      } else if (headers.has('content-length')) {
        this.mode = 'length';
        this.left = Number(headers.get('content-length'));
      } else this.mode = 'close';
      view = this.head.subarray(end + 4);
      this.head = null;
      if (this.mode === 'length' && this.left === 0) this.done = true;
    }
    if (this.mode === 'length') {
      const take = view.subarray(0, this.left);
      this.keep(take);
      this.left -= take.length;
      this.done = this.left === 0;
    } else if (this.mode === 'chunked') this.feedChunked(view);
    else if (view.length > 0) this.keep(view);
  }

  feedChunked(view) {
    const chunk = this.chunk;
    let at = 0;
    while (at < view.length && !this.done) {
      if (chunk.state === 'data') {
        const take = view.subarray(at, at + chunk.left);
        this.keep(take);
        at += take.length;
        chunk.left -= take.length;
        if (chunk.left === 0) chunk.state = 'end-of-data';
        continue;
      }
      const newline = view.indexOf(10, at);
      const upTo = newline === -1 ? view.length : newline;
      chunk.line += view.subarray(at, upTo).toString('latin1');
      at = upTo + 1;
      if (newline === -1) break;
      const line = chunk.line.trim();
      chunk.line = '';
      if (chunk.state === 'size') {
        chunk.left = Number.parseInt(line.split(';')[0], 16);
        chunk.state = chunk.left === 0 ? 'trailer' : 'data';
      } else if (chunk.state === 'end-of-data') chunk.state = 'size';
      else if (chunk.state === 'trailer' && line === '') this.done = true;
    }
  }

  /** The start of the body, enough for an error's envelope. */
  body() {
    return Buffer.concat(this.start);
  }
}

/**
 * GET `url` on a new connection, timed from writing the request (the connection already open) to
 * the last byte of the answer. Answers {status, bytes (the body's size), start (its first KiB), ms}.
 */
export function getBig(url, token, timeoutMs = 300_000) {
  const { hostname, port, pathname, search } = new URL(url);
  return new Promise((resolve, reject) => {
    const reader = new AnswerReader();
    let started = 0;
    const finish = () => {
      socket.destroy();
      clearTimeout(timer);
      if (reader.status === null) reject(new Error('the connection closed before an answer'));
      else
        resolve({
          status: reader.status,
          bytes: reader.size,
          start: reader.body(),
          ms: performance.now() - started,
        });
    };
    const socket = net.connect(
      {
        host: hostname,
        port: Number(port),
        onread: {
          buffer: Buffer.allocUnsafe(READ_BYTES),
          callback: (length, buffer) => {
            reader.feed(buffer.subarray(0, length));
            if (reader.done) finish();
          },
        },
      },
      () => {
        started = performance.now();
        socket.setNoDelay(true);
        socket.write(
          `GET ${pathname}${search} HTTP/1.1\r\nHost: ${hostname}:${port}\r\nAuthorization: Bearer ${token}\r\n\r\n`,
        );
      },
    );
    const timer = setTimeout(() => socket.destroy(new Error(`no answer within ${timeoutMs} ms`)), timeoutMs);
    socket.on('end', () =>
      reader.done
        ? undefined
        : reader.mode === 'close'
          ? finish()
          : socket.destroy(new Error('the answer was cut short')),
    );
    socket.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
  });
}
