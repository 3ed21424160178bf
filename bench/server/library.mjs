// Libraries as the page pushes them, made by the benchmarks' shared generator (the page's record
// shapes, seeded, so every run sends the same bytes).
import { loadGenerator } from '../lib/generator.mjs';

export const COLLECTIONS = ['conversations', 'messages', 'parked', 'favorites', 'fixedContents', 'settings'];

let generate;

/**
 * A sync payload of `conversations` conversations, each with `messages` messages and one parked
 * draft: conversations × (messages + 2) records.
 */
export async function makeLibrary(conversations, messages, seed = 42) {
  generate ??= await loadGenerator();
  const library = generate({
    conversations,
    messagesPerConversation: messages,
    parkedPerConversation: 1,
    seed,
  });
  return { conversations: library.conversations, messages: library.messages, parked: library.parkedItems };
}

export function recordCount(data) {
  return Object.values(data).reduce((sum, list) => sum + (Array.isArray(list) ? list.length : 0), 0);
}

/** The push body as the page sends it. */
export function pushBody(data, baseVer) {
  return Buffer.from(JSON.stringify({ data, baseVer }));
}

export function mib(bytes) {
  return `${(bytes / (1024 * 1024)).toFixed(1)} MiB`;
}
