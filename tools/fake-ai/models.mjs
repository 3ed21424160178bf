// Model listings of the fake service, in the five formats the workbench reads. The key picks a
// scenario: "sk-list-<scenario>" (for example sk-list-dup); any other key gets the default list.
import { CHAT_SCRIPTS } from './chat.mjs';

const MIB = 1024 * 1024;

/** The catalogue kind a listing request asks for, told by its path, query and headers. */
export function listingKind(pathname, query, headers) {
  if (pathname === '/v1beta/models') return 'google';
  if (pathname === '/api/v1/models') return 'alibaba';
  if (pathname === '/v1/models' && query.get('endpoint') === 'chat') return 'cohere';
  if (headers['anthropic-version']) return 'anthropic';
  return 'standard';
}

/** The key of a listing request, from whichever header the kind uses. */
export function listingKey(headers) {
  const bearer = /^Bearer (.+)$/.exec(headers.authorization ?? '');
  return bearer?.[1] ?? headers['x-api-key'] ?? headers['x-goog-api-key'] ?? '';
}

const model = (id, extra = {}) => ({ id, ...extra });

function split(entries, pageSize) {
  const pages = [];
  for (let i = 0; i < entries.length; i += pageSize) pages.push(entries.slice(i, i + pageSize));
  return pages;
}

const defaultModels = () => [
  ...Object.keys(CHAT_SCRIPTS).map((id, i) =>
    model(id, { name: CHAT_SCRIPTS[id], context: i % 2 ? 128000 : undefined }),
  ),
  model('text-embedding-3-small'),
  model('whisper-1'),
];

/** Entries that exercise the filters; `kept` says whether the workbench should keep each one. */
export const FILTER_CASES = [
  { entry: model('fake-ok'), kept: true },
  { entry: model('text-embedding-3-large'), kept: false },
  { entry: model('mistral-embed'), kept: false },
  { entry: model('whisper-1'), kept: false },
  { entry: model('vendor/rerank-v3'), kept: false },
  { entry: model('gpt-image-1'), kept: false },
  { entry: model('imagegen-pro'), kept: true },
  { entry: model('fake-ok-lf\n'), kept: false },
  { entry: model('old-model', { raw: { lifecycle: 'retired' } }), kept: false },
  { entry: model('no-chat', { raw: { capabilities: { completion_chat: false } } }), kept: false },
  { entry: model('speech-only', { raw: { output_modalities: ['audio'] } }), kept: false },
  { entry: model('text-plus-speech', { raw: { output_modalities: ['text', 'audio'] } }), kept: true },
  { entry: model('', { name: 'no id' }), kept: false },
];

/** Scenarios by name: the pages of generic entries, and optional changes to the formatted pages. */
const SCENARIOS = {
  default: () => ({ pages: split(defaultModels(), 10) }),
  big: () => ({
    pages: split(
      Array.from({ length: 10000 }, (_, i) => model(`fake-model-${i}`, { context: 8192 })),
      500,
    ),
  }),
  'too-big': () => ({
    pages: split(
      Array.from({ length: 10001 }, (_, i) => model(`fake-model-${i}`)),
      1000,
    ),
  }),
  dup: () => ({
    pages: [
      [model('fake-a', { name: 'first A', context: 1000 }), model('fake-b')],
      [model('fake-a', { name: 'second A', context: 2000 }), model('fake-c')],
    ],
  }),
  'repeat-token': () => ({
    pages: [[model('fake-a')], [model('fake-b')], [model('fake-c')]],
    tweak: (kind, index, body) => {
      if (index !== 1) return body;
      if (kind === 'standard' || kind === 'anthropic') body.last_id = 'fake-a';
      if (kind === 'google') body.nextPageToken = 'page-1';
      if (kind === 'cohere') body.next_page_token = 'page-1';
      return body;
    },
  }),
  'has-more-no-last-id': () => ({
    pages: [[model('fake-a')], [model('fake-b')]],
    tweak: (_kind, _index, body) => {
      delete body.last_id;
      return body;
    },
  }),
  'next-link': () => ({
    pages: [[model('fake-a')]],
    tweak: (_kind, _index, body) => ({ data: body.data, next: 'https://fake.invalid/models?page=2' }),
  }),
  'too-many-pages': () => ({ pages: Array.from({ length: 25 }, (_, i) => [model(`fake-page-${i}`)]) }),
  filters: () => ({ pages: [FILTER_CASES.map((c) => c.entry)] }),
  'alibaba-bad-total': () => ({
    pages: [[model('qwen-a'), model('qwen-b')], [model('qwen-c')]],
    tweak: (kind, _index, body) => {
      if (kind === 'alibaba') body.output.total = 1;
      return body;
    },
  }),
  empty: () => ({ pages: [[]] }),
  'length-less': () => ({ pages: [[model('fake-ok')]], chunked: true }),
  'oversized-header': () => ({ oversized: 3 * MIB, chunked: false }),
  'oversized-stream': () => ({ oversized: 3 * MIB, chunked: true }),
  'not-json': () => ({ text: 'not json' }),
  slow: () => ({ pages: [[model('fake-ok')]], slow: true }),
};

function formatEntry(kind, entry) {
  const extra = entry.raw ?? {};
  switch (kind) {
    case 'google':
      return {
        name: `models/${entry.id}`,
        displayName: entry.name,
        inputTokenLimit: entry.context,
        supportedGenerationMethods: ['generateContent', 'countTokens'],
        ...extra,
      };
    case 'cohere':
      return { name: entry.id, endpoints: ['chat', 'generate'], context_length: entry.context, ...extra };
    case 'alibaba':
      return { model: entry.id, name: entry.name, context_window: entry.context, ...extra };
    case 'anthropic':
      return {
        type: 'model',
        id: entry.id,
        display_name: entry.name,
        max_input_tokens: entry.context,
        ...extra,
      };
    default:
      return {
        id: entry.id,
        object: 'model',
        owned_by: 'fake',
        name: entry.name,
        context_window: entry.context,
        ...extra,
      };
  }
}

/** Which page (0-based) a request asks for, from the kind's paging parameter. */
function pageIndex(kind, query, pages) {
  if (kind === 'alibaba') return Math.max(0, Number(query.get('page_no') ?? '1') - 1);
  if (kind === 'google' || kind === 'cohere') {
    const token = query.get(kind === 'google' ? 'pageToken' : 'page_token');
    return token ? Number(token.replace('page-', '')) : 0;
  }
  const after = query.get('after_id');
  if (!after) return 0;
  const found = pages.findIndex((page) => page.at(-1)?.id === after);
  return found < 0 ? pages.length : found + 1;
}

function formatPage(kind, pages, index) {
  const page = pages[index] ?? [];
  const entries = page.map((entry) => formatEntry(kind, entry));
  const more = index + 1 < pages.length;
  const total = pages.reduce((sum, p) => sum + p.length, 0);
  switch (kind) {
    case 'google':
      return more ? { models: entries, nextPageToken: `page-${index + 1}` } : { models: entries };
    case 'cohere':
      return more ? { models: entries, next_page_token: `page-${index + 1}` } : { models: entries };
    case 'alibaba':
      return { request_id: 'fake', output: { models: entries, page_no: index + 1, page_size: 100, total } };
    default:
      return {
        object: 'list',
        data: entries,
        has_more: more,
        first_id: page[0]?.id,
        last_id: page.at(-1)?.id,
      };
  }
}

function oversizedBody(kind, bytes) {
  const filler = 'x'.repeat(bytes);
  return JSON.stringify(formatPage(kind, [[model('fake-big', { name: filler })]], 0));
}

/**
 * The answer to one listing request: { status, body, chunked, slow } where body is a string.
 * Statuses are scenarios too: sk-list-status-404 and the like.
 */
export function listingAnswer(kind, key, query) {
  const name = key.startsWith('sk-list-') ? key.slice('sk-list-'.length) : 'default';
  const status = /^status-(\d{3})$/.exec(name);
  if (status) return { status: Number(status[1]), body: JSON.stringify({ error: 'fake' }) };
  const scenario = scenarioNamed(SCENARIOS[name] ? name : 'default');
  if (scenario.text) return { status: 200, body: scenario.text };
  if (scenario.oversized) {
    return { status: 200, body: oversizedBody(kind, scenario.oversized), chunked: scenario.chunked };
  }
  const index = pageIndex(kind, query, scenario.pages);
  const cacheKey = `${name}|${kind}|${index}`;
  let body = pageBodies.get(cacheKey);
  if (body === undefined) {
    let page = formatPage(kind, scenario.pages, index);
    if (scenario.tweak) page = scenario.tweak(kind, index, page);
    body = JSON.stringify(page);
    pageBodies.set(cacheKey, body);
  }
  return { status: 200, body, chunked: scenario.chunked, slow: scenario.slow };
}

// Scenarios never change, so the pages of the large ones are built once: the benchmark should
// time the workbench's reading, not this service's writing.
const scenarios = new Map();
const pageBodies = new Map();

function scenarioNamed(name) {
  if (!scenarios.has(name)) scenarios.set(name, SCENARIOS[name]());
  return scenarios.get(name);
}
