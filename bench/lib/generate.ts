/**
 * Deterministic library generator for benchmarks: N conversations × M messages × K parked
 * items, the same records for the same seed.
 */
export interface GeneratedLibrary {
  conversations: Record<string, unknown>[];
  messages: Record<string, unknown>[];
  parkedItems: Record<string, unknown>[];
}

export interface LibraryShape {
  conversations: number;
  messagesPerConversation: number;
  parkedPerConversation: number;
  seed?: number;
}

/** mulberry32: small, fast and good enough to vary text lengths. */
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = [
  '请',
  '检查',
  '模块',
  '接口',
  'refactor',
  'the',
  'parser',
  '测试',
  '数据',
  'cache',
  '提示词',
  'build',
  '上线',
];

function text(next: () => number, words: number): string {
  const parts: string[] = [];
  for (let i = 0; i < words; i++) parts.push(WORDS[Math.floor(next() * WORDS.length)]);
  return `1. ${parts.join(' ')}\n---\n2. ${parts.slice(0, Math.ceil(words / 2)).join(' ')}`;
}

export function generateLibrary(shape: LibraryShape): GeneratedLibrary {
  const next = random(shape.seed ?? 42);
  const base = Date.UTC(2025, 0, 1);
  const conversations: Record<string, unknown>[] = [];
  const messages: Record<string, unknown>[] = [];
  const parkedItems: Record<string, unknown>[] = [];
  for (let c = 0; c < shape.conversations; c++) {
    const id = `c-${String(c).padStart(6, '0')}`;
    conversations.push({
      id,
      title: `对话 ${c + 1}`,
      color: '',
      tags: [],
      pinned: false,
      aboveLine: c % 5 !== 4,
      draft: c === 0 ? '1. 草稿\n' : '',
      order: (c + 1) * 1000,
      selectedFixedVersionId: 'builtin-fixed-regular',
      createdAt: base + c * 60_000,
      updatedAt: base + c * 60_000,
    });
    for (let m = 0; m < shape.messagesPerConversation; m++) {
      messages.push({
        id: `${id}-m-${String(m).padStart(6, '0')}`,
        conversationId: id,
        content: text(next, 8 + Math.floor(next() * 40)),
        starred: next() < 0.05,
        order: (m + 1) * 1000,
        createdAt: base + c * 60_000 + m * 1000,
        updatedAt: base + c * 60_000 + m * 1000,
      });
    }
    for (let p = 0; p < shape.parkedPerConversation; p++) {
      parkedItems.push({
        id: `${id}-p-${String(p).padStart(6, '0')}`,
        conversationId: id,
        content: text(next, 6 + Math.floor(next() * 20)),
        title: '',
        pinned: next() < 0.1,
        order: (p + 1) * 1000,
        createdAt: base + c * 60_000 + p * 1000,
        updatedAt: base + c * 60_000 + p * 1000,
      });
    }
  }
  return { conversations, messages, parkedItems };
}
