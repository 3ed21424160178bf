import { normalizeBaseUrl } from '../store';

// The key rule lives beside the settings it reads; the feature offers it under its own name too.
export { isAiKeyUsable } from '../store';

import { AI_PROVIDER_PRESETS, type AiProviderPreset } from './aiPresets';

/** The preset whose normalised base URL equals the given one, or undefined for a custom address. */
export function findAiPreset(baseUrl: string): AiProviderPreset | undefined {
  const target = normalizeBaseUrl(baseUrl);
  return AI_PROVIDER_PRESETS.find((p) => normalizeBaseUrl(p.baseUrl) === target);
}
