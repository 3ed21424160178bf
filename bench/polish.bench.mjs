// AI polish benchmark in Chromium against the loopback fake AI service:
//  1. the overhead of polishPrompt over a bare fetch of the same request and answer;
//  2. the model catalogue fetch of 10000 models in 20 pages.
// The two modules are bundled on the fly and served from a loopback origin (a secure context, so
// WebCrypto's randomUUID is there as in the real page).
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { startFakeAiService } from '../tools/fake-ai/service.mjs';
import { launchBrowser, median, percentile } from './lib/server.mjs';

const OVERHEAD_GOAL_MS = 5;
const CATALOGUE_GOAL_MS = 500;
const PAIRS = 200;
const CATALOGUE_RUNS = 15;

async function bundle() {
  const out = await build({
    configFile: false,
    logLevel: 'warn',
    build: {
      write: false,
      minify: true,
      lib: {
        entry: fileURLToPath(new URL('./polish/entry.ts', import.meta.url)),
        formats: ['iife'],
        name: 'kestoPolishBench',
      },
    },
  });
  return out[0].output[0].code;
}

function serve(script) {
  const page = '<!doctype html><meta charset="utf-8"><script src="/bench.js"></script>';
  const server = createServer((req, res) => {
    if (req.url === '/bench.js') res.writeHead(200, { 'content-type': 'text/javascript' }).end(script);
    else res.writeHead(200, { 'content-type': 'text/html' }).end(page);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const line = (name, value, goal, extra = '') =>
  console.log(
    `${name.padEnd(48)} ${value.toFixed(2).padStart(8)} ms  (goal < ${goal} ms, ${value < goal ? 'ok' : 'OVER GOAL'})${extra}`,
  );

const service = await startFakeAiService();
const pageServer = await serve(await bundle());
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${pageServer.address().port}/`);
  await page.waitForFunction(() => window.kestoPolishBench);

  const polish = await page.evaluate(
    async ({ baseUrl, pairs }) => {
      const { polishPrompt, buildPolishMessages } = window.kestoPolishBench;
      const connection = { baseUrl, model: 'fake-ok', apiKey: 'sk-bench' };
      const text = '帮我看一下登录页面为什么在弱网下会一直转圈，顺便把超时提示改得清楚一点。\n'.repeat(20);
      const { messages } = buildPolishMessages(text);
      const bare = async () => {
        const response = await fetch(`${baseUrl}/chat/completions`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${connection.apiKey}` },
          body: JSON.stringify({ model: connection.model, messages }),
        });
        const answer = await response.json();
        return answer.choices[0].message.content;
      };
      const timed = async (run) => {
        const t0 = performance.now();
        await run();
        return performance.now() - t0;
      };
      for (let i = 0; i < 20; i++) {
        await bare();
        await polishPrompt(connection, text);
      }
      const bareTimes = [];
      const polishTimes = [];
      const diffs = [];
      for (let i = 0; i < pairs; i++) {
        // Alternate the order so neither side always runs on a warmer connection.
        const first = i % 2 === 0;
        const a = first ? await timed(bare) : await timed(() => polishPrompt(connection, text));
        const b = first ? await timed(() => polishPrompt(connection, text)) : await timed(bare);
        const [bareT, polishT] = first ? [a, b] : [b, a];
        bareTimes.push(bareT);
        polishTimes.push(polishT);
        diffs.push(polishT - bareT);
      }
      return { bareTimes, polishTimes, diffs };
    },
    { baseUrl: service.baseUrl, pairs: PAIRS },
  );

  const catalogue = await page.evaluate(
    async ({ origin, runs }) => {
      const realFetch = window.fetch.bind(window);
      // The catalogue insists on HTTPS: route the provider address to the loopback service.
      window.fetch = (input, init) =>
        realFetch(String(input).replace('https://models.bench.invalid', origin), init);
      const { fetchAiModelCatalog } = window.kestoPolishBench;
      // The same 20 pages read with bare fetch and JSON parsing, for comparison.
      const bare = async () => {
        let after = '';
        for (;;) {
          const url = `${origin}/v1/models${after ? `?after_id=${after}` : ''}`;
          const page = await (
            await realFetch(url, { headers: { Authorization: 'Bearer sk-list-big' } })
          ).json();
          if (!page.has_more) return;
          after = page.last_id;
        }
      };
      const times = [];
      const bareTimes = [];
      let count = 0;
      for (let i = 0; i < runs + 2; i++) {
        let t0 = performance.now();
        const models = await fetchAiModelCatalog({
          baseUrl: 'https://models.bench.invalid/v1',
          apiKey: 'sk-list-big',
        });
        if (i >= 2) times.push(performance.now() - t0);
        count = models.length;
        t0 = performance.now();
        await bare();
        if (i >= 2) bareTimes.push(performance.now() - t0);
      }
      return { times, bareTimes, count };
    },
    { origin: service.origin, runs: CATALOGUE_RUNS },
  );

  const overhead = median(polish.polishTimes) - median(polish.bareTimes);
  console.log(
    `[bench] chromium, fake AI service on loopback; load ${(await import('node:os')).loadavg()[0].toFixed(2)}`,
  );
  console.log(
    `bare fetch (same request, same answer)          median ${median(polish.bareTimes).toFixed(2)} ms  p95 ${percentile(polish.bareTimes, 95).toFixed(2)} ms`,
  );
  console.log(
    `polishPrompt                                    median ${median(polish.polishTimes).toFixed(2)} ms  p95 ${percentile(polish.polishTimes, 95).toFixed(2)} ms`,
  );
  line('polishPrompt overhead (median difference)', overhead, OVERHEAD_GOAL_MS, `  n=${PAIRS} pairs`);
  line('polishPrompt overhead (median of paired diffs)', median(polish.diffs), OVERHEAD_GOAL_MS);
  console.log(
    `bare fetch of the same 20 pages                 median ${median(catalogue.bareTimes).toFixed(2)} ms`,
  );
  if (catalogue.count !== 10000) throw new Error(`catalogue returned ${catalogue.count} models`);
  line(
    'model catalogue, 10000 models in 20 pages',
    median(catalogue.times),
    CATALOGUE_GOAL_MS,
    `  max ${Math.max(...catalogue.times).toFixed(1)} ms  n=${CATALOGUE_RUNS}`,
  );
} finally {
  await browser.close();
  pageServer.close();
  await service.close();
}
