// Workbench benchmarks in Chromium: start-up load and the heavy actions, each from call to
// state applied, median of 5 runs on a fresh page load.
import { launchBrowser, loadLibrary, median, openHarness, startHarnessServer } from './lib/server.mjs';

const RUNS = 5;
const port = Number(process.env.KESTO_BENCH_PORT ?? 4391);

async function timeInit(browser, url, shape) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await openHarness(page, url);
  await loadLibrary(page, shape);
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    await openHarness(page, url);
    times.push(
      await page.evaluate(async () => {
        const { workbench } = window.kestoHarness;
        const t0 = performance.now();
        await workbench.init();
        return performance.now() - t0;
      }),
    );
  }
  await context.close();
  return times;
}

/** Runs `action` (in the page) RUNS times, each on a fresh page load after `prepare`. */
async function timeAction(browser, url, shape, prepare, action) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await openHarness(page, url);
  await loadLibrary(page, shape);
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    await openHarness(page, url);
    await page.evaluate(prepare, i);
    times.push(await page.evaluate(action, i));
  }
  await context.close();
  return times;
}

function report(name, goal, times) {
  const m = median(times);
  const verdict = m < goal ? 'ok' : 'OVER GOAL';
  console.log(
    `${name.padEnd(58)} median ${m.toFixed(1).padStart(7)} ms  (goal < ${goal} ms, ${verdict})  runs: ${times.map((t) => t.toFixed(1)).join(' ')}`,
  );
}

const only = process.argv[2];
const server = await startHarnessServer(port);
const browser = await launchBrowser();
try {
  if (!only || only === 'init') {
    report(
      'init, 1,000 conversations × 50 messages',
      150,
      await timeInit(browser, server.url, {
        conversations: 1000,
        messagesPerConversation: 50,
        parkedPerConversation: 2,
      }),
    );
    report(
      'init, 10,000 conversations × 20 messages',
      600,
      await timeInit(browser, server.url, {
        conversations: 10000,
        messagesPerConversation: 20,
        parkedPerConversation: 1,
      }),
    );
  }
  if (!only || only === 'actions') {
    // Conversation 0 is the big one; conversation 1 is small and active at start.
    const big = { conversations: 2, messagesPerConversation: 5000, parkedPerConversation: 200 };
    const hasAction = await (async () => {
      const ctx = await browser.newContext();
      const p = await ctx.newPage();
      await openHarness(p, server.url);
      const ok = await p.evaluate(
        () => typeof window.kestoHarness.workbench.selectConversation === 'function',
      );
      await ctx.close();
      return ok;
    })();
    if (!hasAction) {
      console.log('conversation actions not available in this build; skipping action benchmarks');
    } else {
      const initWithSmallActive = async () => {
        const { workbench, store } = window.kestoHarness;
        await workbench.init();
        const small = workbench.getState().conversations.find((c) => c.id === 'c-000001');
        if (small && workbench.getState().activeId !== small.id) await workbench.selectConversation(small.id);
        void store;
      };
      report(
        'selectConversation, 5,000 messages + 200 parked',
        60,
        await timeAction(browser, server.url, big, initWithSmallActive, async () => {
          const { workbench } = window.kestoHarness;
          const t0 = performance.now();
          await workbench.selectConversation('c-000000');
          return performance.now() - t0;
        }),
      );
      report(
        'sendMessage, conversation of 5,000 messages',
        60,
        await timeAction(
          browser,
          server.url,
          big,
          async () => {
            const { workbench } = window.kestoHarness;
            await workbench.init();
            if (workbench.getState().activeId !== 'c-000000') await workbench.selectConversation('c-000000');
            workbench.setDraft('1. 基准测试的一条提示\n');
          },
          async () => {
            const { workbench } = window.kestoHarness;
            const t0 = performance.now();
            await workbench.sendMessage();
            return performance.now() - t0;
          },
        ),
      );
      report(
        'deleteConversation, 5,000 messages',
        60,
        await timeAction(
          browser,
          server.url,
          { conversations: 1, messagesPerConversation: 5000, parkedPerConversation: 200 },
          async (run) => {
            const { workbench, generateLibrary, store } = window.kestoHarness;
            await workbench.init();
            // Each run deletes a fresh copy so every run removes 5,000 messages.
            if (run > 0) {
              const lib = generateLibrary({
                conversations: 1,
                messagesPerConversation: 5000,
                parkedPerConversation: 200,
                seed: run,
              });
              const db = store.currentDatabase();
              await db.conversations.bulkPut(lib.conversations);
              await db.messages.bulkPut(lib.messages);
              await db.parkedItems.bulkPut(lib.parkedItems);
              await workbench.reloadAll();
            }
          },
          async () => {
            const { workbench } = window.kestoHarness;
            const t0 = performance.now();
            await workbench.deleteConversation('c-000000');
            return performance.now() - t0;
          },
        ),
      );
    }
  }
} finally {
  await browser.close();
  server.stop();
}
