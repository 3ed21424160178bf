import { normalizeBaseUrl, type Settings } from '../store';
import { AI_PROVIDER_PRESETS, type AiProviderPreset } from './aiPresets';

type AiSettingsView = Pick<Settings, 'aiBaseUrl' | 'aiApiKey'> & { aiKeyBaseUrl?: string };

/** True when a key is present and belongs to the base URL now configured. */
export function isAiKeyUsable(settings: AiSettingsView): boolean {
  if ((settings.aiApiKey ?? '').trim() === '') return false;
  const keyBase = settings.aiKeyBaseUrl ?? settings.aiBaseUrl;
  return normalizeBaseUrl(keyBase) === normalizeBaseUrl(settings.aiBaseUrl);
}

/** The preset whose normalised base URL equals the given one, or undefined for a custom address. */
export function findAiPreset(baseUrl: string): AiProviderPreset | undefined {
  const target = normalizeBaseUrl(baseUrl);
  return AI_PROVIDER_PRESETS.find((p) => normalizeBaseUrl(p.baseUrl) === target);
}
