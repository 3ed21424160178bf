import type { AiModelInfo } from '../store/records';

export type CatalogueKind = 'standard' | 'anthropic' | 'google' | 'cohere' | 'alibaba';

const MAX_TEXT = 256;
const NOT_FOR_TEXT =
  /(?:^|[-/])(?:embedding|embed|rerank|tts|whisper|image|dall-e|moderation|transcribe|sora|realtime|audio)(?:$|[-/])/i;

type Json = Record<string, unknown>;

export function asObject(value: unknown): Json {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Json) : {};
}

function hasControlCharacter(text: string): boolean {
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code < 32 || code === 127) return true;
  }
  return false;
}

/**
 * A provider text we are willing to show or send back: a non-blank string of at most 256 units
 * with no control character anywhere (a trailing line feed disqualifies it rather than being
 * trimmed away), returned trimmed.
 */
export function cleanText(value: unknown): string | undefined {
  if (typeof value !== 'string' || value.length > MAX_TEXT || hasControlCharacter(value)) return undefined;
  const trimmed = value.trim();
  return trimmed === '' ? undefined : trimmed;
}

function firstPresent(entry: Json, names: string[]): unknown {
  for (const name of names) {
    if (entry[name] !== undefined && entry[name] !== null) return entry[name];
  }
  return undefined;
}

function wholeNumber(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 1 ? value : undefined;
}

function hasMember(list: unknown, member: string): boolean {
  return Array.isArray(list) && list.includes(member);
}

function entryId(kind: CatalogueKind, entry: Json): string | undefined {
  if (kind === 'google') {
    const name = cleanText(entry.name);
    const id = name?.startsWith('models/') ? name.slice('models/'.length) : name;
    return id === '' ? undefined : id;
  }
  if (kind === 'cohere') return cleanText(entry.name);
  if (kind === 'alibaba') return cleanText(entry.model);
  return cleanText(entry.id);
}

/** One listing entry as a model for text generation, or undefined when it is not one. */
export function toModelInfo(kind: CatalogueKind, raw: unknown): AiModelInfo | undefined {
  const entry = asObject(raw);
  const capabilities = asObject(entry.capabilities);
  if (entry.lifecycle === 'retired') return undefined;
  if (capabilities.completion_chat === false) return undefined;
  if (Array.isArray(entry.output_modalities) && !entry.output_modalities.includes('text')) return undefined;
  if (kind === 'google' && !hasMember(entry.supportedGenerationMethods, 'generateContent')) return undefined;
  if (kind === 'cohere' && !hasMember(entry.endpoints, 'chat')) return undefined;

  const id = entryId(kind, entry);
  if (id === undefined || NOT_FOR_TEXT.test(id)) return undefined;

  const info: AiModelInfo = { id };
  const name = cleanText(firstPresent(entry, ['display_name', 'displayName', 'name']));
  if (name !== undefined && name !== id && name !== `models/${id}`) info.name = name;
  const contextWindow = wholeNumber(
    firstPresent(entry, ['context_window', 'max_model_len', 'context_length']),
  );
  if (contextWindow !== undefined) info.contextWindow = contextWindow;
  const inputTokenLimit = wholeNumber(firstPresent(entry, ['max_input_tokens', 'inputTokenLimit']));
  if (inputTokenLimit !== undefined) info.inputTokenLimit = inputTokenLimit;
  return info;
}
