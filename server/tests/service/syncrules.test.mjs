// The sync rules as the page meets them through the HTTP API: merge by updatedAt, final deletions,
// stale pushes, versions and pulls, conversation deletion, and each account kept apart.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startTestService } from '../../testing.mjs';
import { assertRefusal, dataOf, send, signIn } from './support.mjs';

const ok = (version, applied) => ({ stale: false, version, applied });
const stale = (version) => ({ stale: true, version, applied: 0 });
const gone = (id, updatedAt) => ({ id, updatedAt, deleted: true });
const fav = (id, updatedAt, title = id) => ({ id, title, updatedAt });
/** Stands for a deletion time the service took from its own clock. */
const NOW = Symbol('now');

const OWNED = new Set(['messages', 'parked']);
/** A live record of any collection; messages and parked drafts belong to a live conversation. */
const live = (collection, id, updatedAt, text) =>
  OWNED.has(collection) ? { id, conversationId: 'c-live', text, updatedAt } : { id, title: text, updatedAt };

const SQL_ID = "'; DROP TABLE users; --";
const RAW_PUSH = `{"baseVer":0,"data":{
  "__proto__":[{"id":"p","updatedAt":1}],
  "constructor":[{"id":"k","updatedAt":1}],
  "favorites":[
    {"id":"__proto__","updatedAt":1,"__proto__":{"polluted":true},"constructor":{"prototype":{"polluted":true}}},
    {"id":${JSON.stringify(SQL_ID)},"title":${JSON.stringify('"); DELETE FROM sync_records; --')},"updatedAt":2}
  ],
  "conversations":[{"id":${JSON.stringify(SQL_ID)},"updatedAt":1}],
  "messages":[{"id":"m'1","conversationId":${JSON.stringify(SQL_ID)},"updatedAt":1}]
}}`;
// Parsed, not written as a literal: a literal `__proto__` key would set the prototype instead. The
// collections named `__proto__` and `constructor` are no collections and are not kept.
const RAW_PULLED = Object.fromEntries(
  Object.entries(JSON.parse(RAW_PUSH).data).filter(([key]) => key !== '__proto__' && key !== 'constructor'),
);

// Each case runs on an account of its own. A step is [who, action, argument, expected]; `a` and `b`
// are two sessions of that account, `x` is another account.
//   push    argument {baseVer, data}, expected the push's data
//   raw     argument the push body as text, expected the push's data
//   pull    argument the query ('' or '?since=N'), expected {data, version}
//   delete  argument the ids, expected the answer's data
//   refuse  argument [method, path, body], expected [status, error]
//   me      the account still answers
const CASES = [
  {
    name: 'the newer updatedAt wins; an equal or older one changes nothing',
    steps: [
      ['a', 'push', { baseVer: 0, data: { favorites: [fav('f1', 10, 'A')] } }, ok(1, 1)],
      ['a', 'push', { baseVer: 0, data: { favorites: [fav('f1', 5, 'older')] } }, ok(1, 0)],
      ['a', 'push', { baseVer: 0, data: { favorites: [fav('f1', 10, 'same time')] } }, ok(1, 0)],
      ['a', 'push', { baseVer: 0, data: { favorites: [fav('f1', 20, 'newer')] } }, ok(2, 1)],
      ['a', 'pull', '?since=0', { data: { favorites: [fav('f1', 20, 'newer')] }, version: 2 }],
    ],
  },
  ...['conversations', 'messages', 'parked'].map((c) => ({
    name: `a deletion in ${c} is final, and only a newer deletion replaces it`,
    steps: [
      ['a', 'push', { baseVer: 0, data: { [c]: [live(c, 'r1', 10, 'first')] } }, ok(1, 1)],
      [
        'a',
        'push',
        { baseVer: 0, data: { [c]: [{ ...live(c, 'r1', 20, 'last words'), deleted: true }] } },
        ok(2, 1),
      ],
      ['a', 'push', { baseVer: 0, data: { [c]: [live(c, 'r1', 99, 'back again')] } }, ok(2, 0)],
      ['a', 'push', { baseVer: 0, data: { [c]: [gone('r1', 15)] } }, ok(2, 0)],
      ['a', 'push', { baseVer: 0, data: { [c]: [gone('r1', 30)] } }, ok(3, 1)],
      ['a', 'push', { baseVer: 0, data: { [c]: [live(c, 'r2', 50, 'kept')] } }, ok(4, 1)],
      // Even a deletion older than the live copy deletes it.
      ['a', 'push', { baseVer: 0, data: { [c]: [gone('r2', 10)] } }, ok(5, 1)],
      ['a', 'pull', '?since=0', { data: { [c]: [gone('r1', 30), gone('r2', 10)] }, version: 5 }],
    ],
  })),
  ...['favorites', 'fixedContents', 'settings'].map((c) => ({
    name: `a deletion in ${c} gives way to a newer live copy`,
    steps: [
      ['a', 'push', { baseVer: 0, data: { [c]: [live(c, 'r1', 10, 'first')] } }, ok(1, 1)],
      ['a', 'push', { baseVer: 0, data: { [c]: [gone('r1', 20)] } }, ok(2, 1)],
      ['a', 'push', { baseVer: 0, data: { [c]: [live(c, 'r1', 15, 'older')] } }, ok(2, 0)],
      [
        'a',
        'push',
        { baseVer: 0, data: { [c]: [{ ...live(c, 'r1', 30, 'newer'), deleted: false }] } },
        ok(3, 1),
      ],
      ['a', 'pull', '?since=2', { data: { [c]: [live(c, 'r1', 30, 'newer')] }, version: 3 }],
      ['a', 'push', { baseVer: 0, data: { [c]: [gone('r1', 25)] } }, ok(3, 0)],
      ['a', 'push', { baseVer: 0, data: { [c]: [gone('r1', 30)] } }, ok(4, 1)],
      ['a', 'push', { baseVer: 0, data: { [c]: [gone('r1', 30)] } }, ok(4, 0)],
      ['a', 'pull', '?since=0', { data: { [c]: [gone('r1', 30)] }, version: 4 }],
    ],
  })),
  {
    name: 'messages and parked drafts of a deleted conversation are stored deleted',
    steps: [
      ['a', 'push', { baseVer: 0, data: { conversations: [gone('c1', 100)] } }, ok(1, 1)],
      [
        'a',
        'push',
        {
          baseVer: 0,
          data: {
            messages: [{ id: 'm1', conversationId: 'c1', text: 'late', updatedAt: 50 }],
            parked: [{ id: 'p1', conversationId: 'c1', text: 'draft', updatedAt: 500 }],
            favorites: [{ id: 'f1', conversationId: 'c1', updatedAt: 1 }],
          },
        },
        ok(2, 3),
      ],
      // Listed before its conversation, in the same push: still recognised.
      [
        'a',
        'push',
        {
          baseVer: 0,
          data: {
            messages: [{ id: 'm2', conversationId: 'c2', text: 'x', updatedAt: 5 }],
            conversations: [{ id: 'c2', title: 'y', updatedAt: 10, deleted: true }],
          },
        },
        ok(3, 2),
      ],
      [
        'a',
        'push',
        { baseVer: 0, data: { messages: [{ id: 'm1', conversationId: 'c1', updatedAt: 900 }] } },
        ok(3, 0),
      ],
      [
        'a',
        'pull',
        '?since=0',
        {
          data: {
            conversations: [gone('c1', 100), gone('c2', 10)],
            messages: [gone('m1', 100), gone('m2', 10)],
            parked: [gone('p1', 500)],
            favorites: [{ id: 'f1', conversationId: 'c1', updatedAt: 1 }],
          },
          version: 3,
        },
      ],
    ],
  },
  {
    name: 'stale only when another session changed something after baseVer',
    steps: [
      ['a', 'push', { baseVer: 0, data: { favorites: [fav('f1', 10)] } }, ok(1, 1)],
      ['a', 'push', { baseVer: 0, data: { favorites: [fav('f1', 20)] } }, ok(2, 1)],
      ['b', 'push', { baseVer: 0, data: { favorites: [fav('f2', 5)] } }, stale(2)],
      ['b', 'pull', '?since=0', { data: { favorites: [fav('f1', 20)] }, version: 2 }],
      ['b', 'push', { baseVer: 2, data: { favorites: [fav('f1', 15, 'old'), fav('f2', 5)] } }, ok(3, 1)],
      ['a', 'push', { baseVer: 2, data: { favorites: [fav('f3', 1)] } }, stale(3)],
      ['a', 'push', { baseVer: 3, data: { favorites: [fav('f3', 1)] } }, ok(4, 1)],
      ['a', 'push', { baseVer: 3, data: { favorites: [fav('f3', 1)] } }, ok(4, 0)],
      ['b', 'push', { baseVer: 3, data: { favorites: [fav('f2', 5)] } }, stale(4)],
      // A push that changed nothing makes nobody stale.
      ['b', 'push', { baseVer: 4, data: { favorites: [fav('f2', 5)] } }, ok(4, 0)],
      ['a', 'push', { baseVer: 4, data: { favorites: [fav('f4', 1)] } }, ok(5, 1)],
      ['b', 'delete', ['c9'], { deleted: 1 }],
      ['a', 'push', { baseVer: 5, data: { favorites: [fav('f5', 1)] } }, stale(6)],
      ['x', 'push', { baseVer: 0, data: { favorites: [fav('f1', 1)] } }, ok(1, 1)],
      ['a', 'push', { baseVer: 6, data: { favorites: [fav('f5', 1)] } }, ok(7, 1)],
      ['a', 'pull', '?since=6', { data: { favorites: [fav('f5', 1)] }, version: 7 }],
    ],
  },
  {
    name: 'a pull gives the rows changed after its version, and everything for a version never reached',
    steps: [
      ['a', 'pull', '', { data: {}, version: 0 }],
      ['a', 'push', { baseVer: 0, data: { favorites: [fav('f1', 1)] } }, ok(1, 1)],
      ['a', 'push', { baseVer: 0, data: { favorites: [fav('f2', 1)] } }, ok(2, 1)],
      ['a', 'push', { baseVer: 0, data: { favorites: [fav('f1', 2)] } }, ok(3, 1)],
      ['a', 'pull', '', { data: { favorites: [fav('f1', 2), fav('f2', 1)] }, version: 3 }],
      ['a', 'pull', '?since=0', { data: { favorites: [fav('f1', 2), fav('f2', 1)] }, version: 3 }],
      ['a', 'pull', '?since=1', { data: { favorites: [fav('f1', 2), fav('f2', 1)] }, version: 3 }],
      ['a', 'pull', '?since=2', { data: { favorites: [fav('f1', 2)] }, version: 3 }],
      ['a', 'pull', '?since=3', { data: {}, version: 3 }],
      ['a', 'pull', '?since=4', { data: { favorites: [fav('f1', 2), fav('f2', 1)] }, version: 3 }],
      ['a', 'pull', '?since=99', { data: { favorites: [fav('f1', 2), fav('f2', 1)] }, version: 3 }],
      ['a', 'refuse', ['GET', '/account/sync/pull?since=-1'], [400, 'invalid_since']],
      ['a', 'refuse', ['GET', '/account/sync/pull?since=abc'], [400, 'invalid_since']],
    ],
  },
  {
    name: 'deleting conversations deletes their messages and parked drafts too',
    steps: [
      [
        'a',
        'push',
        {
          baseVer: 0,
          data: {
            conversations: [
              live('conversations', 'c1', 10, 'one'),
              live('conversations', 'c3', 9e12, 'future'),
            ],
            messages: [
              { id: 'm1', conversationId: 'c1', updatedAt: 10 },
              { id: 'm2', conversationId: 'c-other', updatedAt: 10 },
              { id: 'm3', conversationId: 'c1', updatedAt: 10 },
              { id: 'm4', conversationId: 'c3', updatedAt: 10 },
            ],
            parked: [
              { id: 'p1', conversationId: 'c1', updatedAt: 10 },
              { id: 'p3', conversationId: 'c3', updatedAt: 10 },
            ],
            favorites: [{ id: 'f1', conversationId: 'c1', updatedAt: 10 }],
          },
        },
        ok(1, 9),
      ],
      ['a', 'delete', ['c3', 'c3'], { deleted: 1 }],
      [
        'a',
        'pull',
        '?since=1',
        {
          data: {
            conversations: [gone('c3', 9e12)],
            messages: [gone('m4', 9e12)],
            parked: [gone('p3', 9e12)],
          },
          version: 2,
        },
      ],
      [
        'a',
        'push',
        { baseVer: 2, data: { messages: [{ id: 'm5', conversationId: 'c3', updatedAt: 10 }] } },
        ok(3, 1),
      ],
      [
        'a',
        'push',
        { baseVer: 3, data: { conversations: [live('conversations', 'c3', 9e12 + 1, 'again')] } },
        ok(3, 0),
      ],
      ['a', 'delete', ['c3'], { deleted: 1 }],
      ['a', 'pull', '?since=2', { data: { messages: [gone('m5', 9e12)] }, version: 3 }],
      ['a', 'delete', ['c1'], { deleted: 1 }],
      [
        'a',
        'pull',
        '?since=3',
        {
          data: {
            conversations: [gone('c1', NOW)],
            messages: [gone('m1', NOW), gone('m3', NOW)],
            parked: [gone('p1', NOW)],
          },
          version: 4,
        },
      ],
      ['a', 'delete', Array.from({ length: 5000 }, (_, i) => `d${i}`), { deleted: 5000 }],
      ['a', 'delete', ['x'.repeat(200)], { deleted: 1 }],
      [
        'a',
        'refuse',
        [
          'POST',
          '/account/sync/delete-conversations',
          { ids: Array.from({ length: 5001 }, (_, i) => `e${i}`) },
        ],
        [400, 'invalid_ids'],
      ],
      [
        'a',
        'refuse',
        ['POST', '/account/sync/delete-conversations', { ids: ['x'.repeat(201)] }],
        [400, 'invalid_ids'],
      ],
      ['a', 'refuse', ['POST', '/account/sync/delete-conversations', { ids: [''] }], [400, 'invalid_ids']],
      [
        'a',
        'refuse',
        ['POST', '/account/sync/delete-conversations', { ids: ['ok', 1] }],
        [400, 'invalid_ids'],
      ],
      ['a', 'refuse', ['POST', '/account/sync/delete-conversations', { ids: 'c1' }], [400, 'invalid_ids']],
      ['a', 'refuse', ['POST', '/account/sync/delete-conversations', {}], [400, 'invalid_ids']],
      ['a', 'pull', '?since=6', { data: {}, version: 6 }],
    ],
  },
  {
    name: 'an identical push applies nothing and keeps the version',
    steps: [
      ...[
        [{ favorites: [fav('f1', 1)], settings: [{ id: 'theme', value: 'dark', updatedAt: 1 }] }, ok(1, 2)],
        [{ favorites: [fav('f1', 1)], settings: [{ id: 'theme', value: 'dark', updatedAt: 1 }] }, ok(1, 0)],
      ].map(([data, answer]) => ['a', 'push', { baseVer: 0, data }, answer]),
      ['a', 'pull', '?since=1', { data: {}, version: 1 }],
      [
        'a',
        'push',
        { baseVer: 1, data: { settings: [{ id: 'theme', value: 'light', updatedAt: 2 }] } },
        ok(2, 1),
      ],
    ],
  },
  {
    name: 'each account has its own versions and never sees another account’s records',
    steps: [
      [
        'a',
        'push',
        {
          baseVer: 0,
          data: {
            conversations: [live('conversations', 'c1', 1, 'mine')],
            favorites: [fav('f1', 1, 'mine')],
          },
        },
        ok(1, 2),
      ],
      ['x', 'pull', '?since=0', { data: {}, version: 0 }],
      ['x', 'push', { baseVer: 0, data: { favorites: [fav('f1', 5, 'theirs')] } }, ok(1, 1)],
      ['x', 'delete', ['c1'], { deleted: 1 }],
      ['x', 'push', { baseVer: 2, data: { favorites: [fav('f2', 5, 'theirs')] } }, ok(3, 1)],
      [
        'a',
        'pull',
        '?since=0',
        {
          data: {
            conversations: [live('conversations', 'c1', 1, 'mine')],
            favorites: [fav('f1', 1, 'mine')],
          },
          version: 1,
        },
      ],
      ['a', 'push', { baseVer: 1, data: { favorites: [fav('f2', 1, 'mine')] } }, ok(2, 1)],
    ],
  },
  {
    name: '__proto__ keys and SQL-like ids are plain data',
    steps: [
      ['a', 'raw', RAW_PUSH, ok(1, 4)],
      ['a', 'pull', '?since=0', { data: RAW_PULLED, version: 1 }],
      ['a', 'me'],
      ['a', 'delete', [SQL_ID], { deleted: 1 }],
      [
        'a',
        'pull',
        '?since=1',
        { data: { conversations: [gone(SQL_ID, NOW)], messages: [gone("m'1", NOW)] }, version: 2 },
      ],
      ['a', 'me'],
    ],
  },
  {
    name: 'records come back as sent, with updatedAt read as a time and a false deleted dropped',
    steps: [
      [
        'a',
        'push',
        {
          baseVer: 0,
          data: {
            favorites: [
              {
                id: 'v1',
                title: '中文 😀 \u0000 "q" \\ \u2028',
                nested: { a: [1, { b: null }], t: true },
                n: 1.5,
                e: 1e21,
                neg: -0.25,
                updatedAt: 3,
              },
              { id: 'v2', title: 'no time' },
              { id: 'v3', updatedAt: -5 },
              { id: 'v4', updatedAt: '7' },
              { id: 'v5', updatedAt: 4, deleted: false },
            ],
            fixedContents: [{ id: '会话 😀', content: '长'.repeat(100_000), updatedAt: 1.5 }],
          },
        },
        ok(1, 6),
      ],
      [
        'a',
        'pull',
        '?since=0',
        {
          data: {
            favorites: [
              {
                id: 'v1',
                title: '中文 😀 \u0000 "q" \\ \u2028',
                nested: { a: [1, { b: null }], t: true },
                n: 1.5,
                e: 1e21,
                neg: -0.25,
                updatedAt: 3,
              },
              { id: 'v2', title: 'no time', updatedAt: 0 },
              { id: 'v3', updatedAt: 0 },
              { id: 'v4', updatedAt: 0 },
              { id: 'v5', updatedAt: 4 },
            ],
            fixedContents: [{ id: '会话 😀', content: '长'.repeat(100_000), updatedAt: 1.5 }],
          },
          version: 1,
        },
      ],
    ],
  },
  {
    // The page writes its pushes with JSON.stringify, which escapes a lone surrogate (text cut
    // inside an emoji); refusing it would stop that library's sync for good.
    name: 'text with a lone surrogate, as JSON.stringify escapes it, comes back as sent',
    steps: [
      [
        'a',
        'push',
        { baseVer: 0, data: { favorites: [fav('s1', 1, 'cut \ud83d'), fav('s2', 1, '\udc00 alone')] } },
        ok(1, 2),
      ],
      [
        'a',
        'pull',
        '?since=0',
        { data: { favorites: [fav('s1', 1, 'cut \ud83d'), fav('s2', 1, '\udc00 alone')] }, version: 1 },
      ],
    ],
  },
  {
    name: 'a push without a library object or a base version is refused and changes nothing',
    steps: [
      ...[
        [{ baseVer: 0, data: [] }, 'invalid_payload'],
        [{ baseVer: 0, data: 'favorites' }, 'invalid_payload'],
        [{ baseVer: 0, data: null }, 'invalid_payload'],
        [{ baseVer: 0 }, 'invalid_payload'],
        [{ data: { favorites: [fav('f1', 1)] } }, 'invalid_base_version'],
        [{ baseVer: -1, data: { favorites: [fav('f1', 1)] } }, 'invalid_base_version'],
        [{ baseVer: '0', data: { favorites: [fav('f1', 1)] } }, 'invalid_base_version'],
        [{ baseVer: null, data: { favorites: [fav('f1', 1)] } }, 'invalid_base_version'],
      ].map(([body, error]) => ['a', 'refuse', ['POST', '/account/sync/push', body], [400, error]]),
      ['a', 'pull', '?since=0', { data: {}, version: 0 }],
    ],
  },
];

/** Records of each collection in id order; NOW times checked against this machine's clock. */
function comparable(pulled, expected) {
  const sorted = (list) => [...list].sort((p, q) => (p.id < q.id ? -1 : p.id > q.id ? 1 : 0));
  const actual = Object.fromEntries(Object.entries(pulled).map(([name, list]) => [name, sorted(list)]));
  const wanted = Object.fromEntries(Object.entries(expected).map(([name, list]) => [name, sorted(list)]));
  for (const [name, list] of Object.entries(wanted)) {
    list.forEach((record, index) => {
      if (record.updatedAt !== NOW) return;
      const got = actual[name]?.[index]?.updatedAt;
      assert.ok(Math.abs(got - Date.now()) < 60_000, `${name} ${record.id}: deletion time ${got} is not now`);
      list[index] = { ...record, updatedAt: got };
    });
  }
  return { actual, wanted };
}

let service;
let phones = 0;
before(async () => {
  service = await startTestService();
});
after(() => service?.close());

for (const { name, steps } of CASES) {
  test(name, async () => {
    phones += 1;
    const phone = `1360000${String(phones).padStart(4, '0')}`;
    const other = `1370000${String(phones).padStart(4, '0')}`;
    const sessions = {};
    for (const [index, [who, action, argument, expected]] of steps.entries()) {
      sessions[who] ??= await signIn(service, who === 'x' ? other : phone);
      const { token } = sessions[who];
      const step = `step ${index + 1} (${who} ${action} ${JSON.stringify(argument)?.slice(0, 80)})`;
      if (action === 'push' || action === 'raw') {
        const answer = await send(service, 'POST', '/account/sync/push', { token, body: argument });
        assert.deepEqual(dataOf(answer, step), expected, step);
      } else if (action === 'pull') {
        const pulled = dataOf(await send(service, 'GET', `/account/sync/pull${argument}`, { token }), step);
        assert.equal(pulled.version, expected.version, `${step}: version`);
        const { actual, wanted } = comparable(pulled.data, expected.data);
        assert.deepEqual(actual, wanted, step);
      } else if (action === 'delete') {
        const answer = await send(service, 'POST', '/account/sync/delete-conversations', {
          token,
          body: { ids: argument },
        });
        assert.deepEqual(dataOf(answer, step), expected, step);
      } else if (action === 'refuse') {
        const [method, path, body] = argument;
        assertRefusal(await send(service, method, path, { token, body }), ...expected, step);
      } else if (action === 'me') {
        assert.equal(
          dataOf(await send(service, 'GET', '/account/me', { token }), step).user.id,
          sessions[who].user.id,
        );
      } else {
        throw new Error(`unknown step ${action}`);
      }
    }
  });
}
