// Workbench benchmarks on the harness page (the workbench without the interface), in Chromium and
// in the desktop host (WebKitGTK): start-up load and the heavy actions, each from call to state
// applied, on a fresh page load (Chromium: a reload; the desktop host: a new process on the same
// data folder). Beside each figure, its raw IndexedDB floor (lib/floor.mjs): the same records
// read or written with bare IndexedDB in one transaction, timed in the same page of the same
// engine, each floor run on its own fresh load interleaved with the action runs.
//   node bench/workbench.bench.mjs [init|actions]
import { floorText, installRawIndexedDb } from './lib/floor.mjs';
import {
  engineWanted,
  HARNESS_READY,
  hostAvailable,
  hostHarnessBin,
  machineLoad,
  makeHome,
  runProbe,
} from './lib/host.mjs';
import {
  launchBrowser,
  loadLibrary,
  median,
  openHarness,
  seedHarnessLibrary,
  startHarnessServer,
} from './lib/server.mjs';

const RUNS = Number(process.env.KESTO_BENCH_RUNS ?? 5);
const port = Number(process.env.KESTO_BENCH_PORT ?? 4391);
const BIG = 'c-000000';
const SMALL = 'c-000001';

// ---- Page-side steps (serialised into the page: self-contained, one argument) ----

async function noPreparation() {}

/** After seeding: the conversation a fresh start shows, which the start-up floor reads. */
async function startupChoice() {
  const { workbench } = window.kestoHarness;
  await workbench.init();
  return { activeId: workbench.getState().activeId };
}

async function initAction() {
  const { workbench, store } = window.kestoHarness;
  // The load of everything, as a first start without a remembered head of the list does it: a
  // start with one shows its first screen from the head and reads the rest after a frame, which
  // the screen benchmark measures.
  for (const key of Object.keys(localStorage)) {
    if (key.startsWith('kesto.listHead.')) localStorage.removeItem(key);
  }
  const wasOpen = store.currentDatabase().isOpen();
  const t0 = performance.now();
  await workbench.init();
  const ms = performance.now() - t0;
  const s = workbench.getState();
  return { ms, wasOpen, read: [s.conversations.length, s.messages.length, s.parked.length] };
}

/** Opening the database and reading what the first screen shows, the shown conversation known. */
async function initFloor({ activeId }) {
  const { open, req } = window.__raw;
  const t0 = performance.now();
  const db = await open();
  const tx = db.transaction(
    ['conversations', 'fixedVersions', 'favorites', 'settings', 'messages', 'parkedItems'],
    'readonly',
  );
  const [conversations, , , , messages, parked] = await Promise.all([
    req(tx.objectStore('conversations').getAll()),
    req(tx.objectStore('fixedVersions').getAll()),
    req(tx.objectStore('favorites').getAll()),
    req(tx.objectStore('settings').getAll()),
    req(tx.objectStore('messages').index('conversationId').getAll(activeId)),
    req(tx.objectStore('parkedItems').index('conversationId').getAll(activeId)),
  ]);
  const ms = performance.now() - t0;
  db.close();
  return { ms, read: [conversations.length, messages.length, parked.length] };
}

async function prepareSelect({ small }) {
  const { workbench } = window.kestoHarness;
  await workbench.init();
  if (workbench.getState().activeId !== small) await workbench.selectConversation(small);
  window.__rawDb = await window.__raw.open();
}

async function selectAction({ big }) {
  const { workbench } = window.kestoHarness;
  const t0 = performance.now();
  await workbench.selectConversation(big);
  const ms = performance.now() - t0;
  const s = workbench.getState();
  return { ms, read: [0, s.messages.length, s.parked.length] };
}

async function selectFloor({ big }) {
  const { req } = window.__raw;
  const t0 = performance.now();
  const tx = window.__rawDb.transaction(['messages', 'parkedItems'], 'readonly');
  const [messages, parked] = await Promise.all([
    req(tx.objectStore('messages').index('conversationId').getAll(big)),
    req(tx.objectStore('parkedItems').index('conversationId').getAll(big)),
  ]);
  return { ms: performance.now() - t0, read: [0, messages.length, parked.length] };
}

async function prepareSend({ big }) {
  const { workbench } = window.kestoHarness;
  await workbench.init();
  if (workbench.getState().activeId !== big) await workbench.selectConversation(big);
  workbench.setDraft('1. 基准测试的一条提示\n');
  window.__rawDb = await window.__raw.open();
}

async function sendAction() {
  const { workbench } = window.kestoHarness;
  const t0 = performance.now();
  await workbench.sendMessage();
  const ms = performance.now() - t0;
  const s = workbench.getState();
  return { ms, read: [1, s.messages.length, 0] };
}

/** The conversation's messages (for the next order) read, the message and the blank draft written. */
async function sendFloor({ big }) {
  const { req, done } = window.__raw;
  const t0 = performance.now();
  const tx = window.__rawDb.transaction(['messages', 'conversations'], 'readwrite');
  const messages = tx.objectStore('messages');
  const conversations = tx.objectStore('conversations');
  const [siblings, conversation] = await Promise.all([
    req(messages.index('conversationId').getAll(big)),
    req(conversations.get(big)),
  ]);
  const at = Date.now();
  const order = siblings.reduce((max, m) => Math.max(max, m.order), 0) + 1000;
  messages.put({
    id: `floor-${crypto.randomUUID()}`,
    conversationId: big,
    content: '1. 基准测试的一条提示\n',
    starred: false,
    order,
    createdAt: at,
    updatedAt: at,
  });
  conversations.put({ ...conversation, draft: '' });
  await done(tx);
  return { ms: performance.now() - t0, read: [1, siblings.length + 1, 0] };
}

/** Each run deletes a whole conversation of 5,000 messages: put it back when a run took it. */
async function prepareDelete({ big, run }) {
  const { workbench, generateLibrary, store } = window.kestoHarness;
  await workbench.init();
  const db = store.currentDatabase();
  if (!(await db.conversations.get(big))) {
    const lib = generateLibrary({
      conversations: 1,
      messagesPerConversation: 5000,
      parkedPerConversation: 200,
      seed: run + 1,
    });
    await db.conversations.bulkPut(lib.conversations);
    await db.messages.bulkPut(lib.messages);
    await db.parkedItems.bulkPut(lib.parkedItems);
    await workbench.reloadAll();
  }
  window.__rawDb = await window.__raw.open();
}

async function deleteAction({ big }) {
  const { workbench } = window.kestoHarness;
  const { messages, parked } = workbench.getState();
  const t0 = performance.now();
  await workbench.deleteConversation(big);
  return { ms: performance.now() - t0, read: [1, messages.length, parked.length] };
}

/** The conversation's record keys read, every record deleted and a tombstone written for each. */
async function deleteFloor({ big }) {
  const { req, done } = window.__raw;
  const t0 = performance.now();
  const tx = window.__rawDb.transaction(
    ['conversations', 'messages', 'parkedItems', 'tombstones'],
    'readwrite',
  );
  const messages = tx.objectStore('messages');
  const parked = tx.objectStore('parkedItems');
  const [messageIds, parkedIds] = await Promise.all([
    req(messages.index('conversationId').getAllKeys(big)),
    req(parked.index('conversationId').getAllKeys(big)),
  ]);
  const at = Date.now();
  const tombstones = tx.objectStore('tombstones');
  const tomb = (collection, id) =>
    tombstones.put({ key: `${collection}:${id}`, collection, id, updatedAt: at });
  for (const id of messageIds) messages.delete(id);
  for (const id of parkedIds) parked.delete(id);
  tx.objectStore('conversations').delete(big);
  tomb('conversations', big);
  for (const id of messageIds) tomb('messages', id);
  for (const id of parkedIds) tomb('parked', id);
  await done(tx);
  return { ms: performance.now() - t0, read: [1, messageIds.length, parkedIds.length] };
}

// ---- The benchmarks ----

const twoBig = { conversations: 2, messagesPerConversation: 5000, parkedPerConversation: 200 };
const BENCHES = {
  init: [
    {
      name: 'init, 1,000 conversations × 50 messages',
      goal: 150,
      shape: { conversations: 1000, messagesPerConversation: 50, parkedPerConversation: 2 },
      prepare: noPreparation,
      action: initAction,
      floor: initFloor,
      floorWhat: 'open + getAll of conversations and the settings stores, index getAll of the shown one',
    },
    {
      name: 'init, 10,000 conversations × 20 messages',
      goal: 600,
      shape: { conversations: 10000, messagesPerConversation: 20, parkedPerConversation: 1 },
      prepare: noPreparation,
      action: initAction,
      floor: initFloor,
      floorWhat: 'the same',
    },
  ],
  actions: [
    {
      // Conversation 0 is the big one; conversation 1 is small and active at start.
      name: 'selectConversation, 5,000 messages + 200 parked',
      goal: 60,
      shape: twoBig,
      prepare: prepareSelect,
      action: selectAction,
      floor: selectFloor,
      floorWhat: 'index getAll of its messages and parked items',
    },
    {
      name: 'sendMessage, conversation of 5,000 messages',
      goal: 60,
      shape: twoBig,
      prepare: prepareSend,
      action: sendAction,
      floor: sendFloor,
      floorWhat: 'index getAll of the messages, put the message and the draft; no clipboard',
    },
    {
      name: 'deleteConversation, 5,000 messages',
      goal: 60,
      shape: { conversations: 1, messagesPerConversation: 5000, parkedPerConversation: 200 },
      prepare: prepareDelete,
      action: deleteAction,
      floor: deleteFloor,
      floorWhat: 'getAllKeys, delete each record, put a tombstone for each',
      // Seconds per run in WebKitGTK, with a re-seed before each: Chromium only, to keep the run short.
      chromiumOnly: true,
    },
  ],
};

function report(bench, rows) {
  const times = rows.action.map((r) => r.ms);
  const floors = rows.floor.map((r) => r.ms);
  const m = median(times);
  const verdict = m < bench.goal ? 'ok' : 'OVER GOAL';
  console.log(
    `${bench.name.padEnd(50)} median ${m.toFixed(1).padStart(7)} ms  (goal < ${bench.goal} ms, ${verdict})  ${floorText(times, floors)}`,
  );
  const reads = (r) => r.read.map((n) => n.toLocaleString('en')).join('/');
  // A send adds a message on each side of a pair, so the counts may differ by the runs so far.
  const near = (a, b) => Math.abs(a - b) <= 2 * (RUNS + 1);
  const sameRecords = rows.action.every((r, i) => r.read.every((n, j) => near(n, rows.floor[i].read[j])));
  const opened = rows.action.some((r) => r.wasOpen) ? '; the database was open before init' : '';
  console.log(
    `    action runs: ${times.map((t) => t.toFixed(1)).join(' ')}  | floor runs: ${floors.map((t) => t.toFixed(1)).join(' ')}`,
  );
  console.log(
    `    floor: ${bench.floorWhat}; records (conversations/messages/parked) action ${reads(rows.action[0])}, floor ${reads(rows.floor[0])}${sameRecords ? '' : '  (RECORDS DIFFER)'}${opened}`,
  );
}

/**
 * Measures `bench` RUNS times: each run an action and a floor, each on its own fresh load, in
 * alternating order; one unmeasured pair first warms caches. `measure(kind, arg)` does one.
 */
async function series(arg, measure) {
  const rows = { action: [], floor: [] };
  for (let run = 0; run <= RUNS; run++) {
    const order = run % 2 ? ['floor', 'action'] : ['action', 'floor'];
    for (const kind of order) {
      const result = await measure(kind, { ...arg, run });
      if (run > 0) rows[kind].push(result);
    }
  }
  return rows;
}

async function chromiumBench(browser, url, bench) {
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await openHarness(page, url);
    await loadLibrary(page, bench.shape);
    await openHarness(page, url);
    const { activeId } = await page.evaluate(startupChoice);
    return await series({ activeId, big: BIG, small: SMALL }, async (kind, arg) => {
      await openHarness(page, url);
      await page.evaluate(installRawIndexedDb);
      await page.evaluate(bench.prepare, arg);
      return page.evaluate(bench[kind], arg);
    });
  } finally {
    await context.close();
  }
}

/** A probe body for the host with the harness page: prepare, then one step, its result out. */
function harnessProbe(prepare, step, arg) {
  return `${HARNESS_READY}
(${installRawIndexedDb.toString()})();
const arg = ${JSON.stringify(arg)};
await (${prepare.toString()})(arg);
return { bench: 'workbench', ...(await (${step.toString()})(arg)) };`;
}

async function hostBench(bench) {
  const home = makeHome('workbench');
  try {
    await runProbe(hostHarnessBin, harnessProbe(noPreparation, seedHarnessLibrary, bench.shape), home);
    const choice = await runProbe(hostHarnessBin, harnessProbe(noPreparation, startupChoice, {}), home);
    const { activeId } = choice.result;
    return await series({ activeId, big: BIG, small: SMALL }, async (kind, arg) => {
      const { result } = await runProbe(hostHarnessBin, harnessProbe(bench.prepare, bench[kind], arg), home);
      return result;
    });
  } finally {
    home.remove();
  }
}

const only = process.argv[2];
const wanted = Object.entries(BENCHES)
  .filter(([group]) => !only || only === group)
  .flatMap(([, list]) => list);

if (engineWanted('chromium')) {
  const server = await startHarnessServer(port);
  const browser = await launchBrowser();
  try {
    console.log(`Chromium, harness page (median of ${RUNS}; ${machineLoad()})`);
    for (const bench of wanted) report(bench, await chromiumBench(browser, server.url, bench));
  } finally {
    await browser.close();
    server.stop();
  }
}
if (hostAvailable('the workbench benchmarks', hostHarnessBin)) {
  console.log(
    `desktop host (WebKitGTK), harness page, a new process per run (median of ${RUNS}; ${machineLoad()})`,
  );
  for (const bench of wanted) {
    if (bench.chromiumOnly) console.log(`${bench.name.padEnd(50)} (Chromium only)`);
    else report(bench, await hostBench(bench));
  }
}
