import type { Settings, SettingsPatch } from './records';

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

function has<K extends keyof SettingsPatch>(patch: SettingsPatch, key: K): boolean {
  return Object.hasOwn(patch, key) && patch[key] !== undefined;
}

/**
 * Extends a settings patch with the rules that bind the key to its address: a new address clears
 * the key, a key records the address it was entered for, and any change of address, model or key
 * clears the verified mark. Returns a new patch; neither argument is changed.
 *
 * Every settings write goes through this, so a key is never sent to an address it was not
 * entered for, whichever part of the page changes the address.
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

type AiKeyView = Pick<Settings, 'aiBaseUrl' | 'aiApiKey'> & { aiKeyBaseUrl?: string };

/** True when a key is present and belongs to the base URL now configured. */
export function isAiKeyUsable(settings: AiKeyView): boolean {
  if ((settings.aiApiKey ?? '').trim() === '') return false;
  const keyBase = settings.aiKeyBaseUrl ?? settings.aiBaseUrl;
  return normalizeBaseUrl(keyBase) === normalizeBaseUrl(settings.aiBaseUrl);
}
