import type { Settings, SettingsPatch } from '../store/records';
import { AI_PROVIDER_PRESETS, type AiProviderPreset } from './aiPresets';

/**
 * Canonical form of a base URL for comparisons: trimmed, serialised by the URL standard when it
 * parses as an absolute URL, and without trailing slashes.
 */
export function normalizeBaseUrl(text: string): string {
  const trimmed = (text ?? '').trim();
  let out = trimmed;
  try {
    out = new URL(trimmed).href;
  } catch {
    // Not an absolute URL: compare the trimmed text as it is.
  }
  return out.replace(/\/+$/, '');
}

type AiSettingsView = Pick<Settings, 'aiBaseUrl' | 'aiApiKey'> & { aiKeyBaseUrl?: string };

/** True when a key is present and belongs to the base URL now configured. */
export function isAiKeyUsable(settings: AiSettingsView): boolean {
  if ((settings.aiApiKey ?? '').trim() === '') return false;
  const keyBase = settings.aiKeyBaseUrl ?? settings.aiBaseUrl;
  return normalizeBaseUrl(keyBase) === normalizeBaseUrl(settings.aiBaseUrl);
}

function has<K extends keyof SettingsPatch>(patch: SettingsPatch, key: K): boolean {
  return Object.hasOwn(patch, key) && patch[key] !== undefined;
}

/**
 * Extends a settings patch with the rules that bind the key to its address: a new address clears
 * the key, a key records the address it was entered for, and any change of address, model or key
 * clears the verified mark. Returns a new patch; neither argument is changed.
 */
export function applyAiSettingsPatch<P extends SettingsPatch>(
  current: Pick<Settings, 'aiBaseUrl'>,
  patch: P,
): P & SettingsPatch {
  const out: SettingsPatch = { ...patch };
  const currentBase = normalizeBaseUrl(current.aiBaseUrl);
  const base = has(patch, 'aiBaseUrl') ? normalizeBaseUrl(patch.aiBaseUrl as string) : currentBase;
  if (base !== currentBase && !has(patch, 'aiApiKey')) out.aiApiKey = '';
  if (has(out, 'aiApiKey')) out.aiKeyBaseUrl = base;
  const touchesConnection = has(out, 'aiBaseUrl') || has(out, 'aiModel') || has(out, 'aiApiKey');
  if (touchesConnection && !has(patch, 'aiKeyVerified')) out.aiKeyVerified = false;
  return out as P & SettingsPatch;
}

/** The preset whose normalised base URL equals the given one, or undefined for a custom address. */
export function findAiPreset(baseUrl: string): AiProviderPreset | undefined {
  const target = normalizeBaseUrl(baseUrl);
  return AI_PROVIDER_PRESETS.find((p) => normalizeBaseUrl(p.baseUrl) === target);
}
