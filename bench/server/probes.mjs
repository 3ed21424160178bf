// Probes that run beside a measured call, each in a worker thread of its own so that the bench's
// main thread (sending or reading a large body) does not delay them: a sampler of the service's
// resident memory, and a loop of small calls on a connection of its own.
import { readFileSync, writeFileSync } from 'node:fs';
import { isMainThread, parentPort, Worker, workerData } from 'node:worker_threads';
import { call, keepAliveAgent } from './http.mjs';

/** A field of /proc/PID/status in KiB (VmRSS, VmHWM), or null once the process is gone. */
export function statusKb(pid, field) {
  try {
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(
      readFileSync(`/proc/${pid}/status`, 'utf8'),
    );
    return match ? Number(match[1]) : null;
  } catch {
    return null;
  }
}

/** CPU seconds (user + system) the process has used so far, or null once it is gone. */
export function cpuSeconds(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    // utime and stime, in clock ticks of 1/100 s.
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch {
    return null;
  }
}

/** Resets the process's peak resident memory (VmHWM) to its present size; false where refused. */
export function resetPeak(pid) {
  try {
    writeFileSync(`/proc/${pid}/clear_refs`, '5');
    return true;
  } catch {
    return false;
  }
}

function startWorker(data) {
  const stop = new Int32Array(new SharedArrayBuffer(4));
  const worker = new Worker(new URL(import.meta.url), { workerData: { ...data, stop: stop.buffer } });
  const result = new Promise((resolve, reject) => {
    worker.on('message', (message) => {
      if (message.done) resolve(message);
    });
    worker.once('error', reject);
  });
  const ready = new Promise((resolve) => worker.on('message', (message) => message.ready && resolve()));
  return {
    ready,
    async stop() {
      Atomics.store(stop, 0, 1);
      Atomics.notify(stop, 0);
      const answer = await result;
      await worker.terminate();
      return answer;
    },
  };
}

/** Samples VmRSS of `pid` every `everyMs` until stop(), which answers {peakKb, samples}. */
export async function sampleMemory(pid, everyMs = 2) {
  const worker = startWorker({ kind: 'memory', pid, everyMs });
  await worker.ready;
  return worker;
}

/**
 * Calls GET `url` with `token` back to back on one keep-alive connection until stop(), which
 * answers {times (ms), failures}.
 */
export async function loopCalls(url, token) {
  const worker = startWorker({ kind: 'calls', url, token });
  await worker.ready;
  return worker;
}

async function workerMain({ kind, stop: stopBuffer, ...data }) {
  const stop = new Int32Array(stopBuffer);
  if (kind === 'memory') {
    let peakKb = 0;
    let samples = 0;
    parentPort.postMessage({ ready: true });
    while (Atomics.load(stop, 0) === 0) {
      const kb = statusKb(data.pid, 'VmRSS');
      if (kb === null) break;
      peakKb = Math.max(peakKb, kb);
      samples += 1;
      Atomics.wait(stop, 0, 0, data.everyMs);
    }
    parentPort.postMessage({ done: true, peakKb, samples });
    return;
  }
  const agent = keepAliveAgent();
  const times = [];
  let failures = 0;
  // One call first, so the connection is open before the measured call starts.
  await call(agent, data.url, { token: data.token }).catch(() => {});
  parentPort.postMessage({ ready: true });
  while (Atomics.load(stop, 0) === 0) {
    try {
      const answer = await call(agent, data.url, { token: data.token, timeoutMs: 120_000 });
      if (answer.status !== 200) failures += 1;
      times.push(answer.ms);
    } catch {
      failures += 1;
    }
  }
  agent.destroy();
  parentPort.postMessage({ done: true, times, failures });
}

if (!isMainThread && workerData?.kind) await workerMain(workerData);
