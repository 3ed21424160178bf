/**
 * A copy of a settings record fit to leave the device: the AI key and what is bound to it (the
 * address it was checked against, the model list fetched with it) stay behind.
 */
export function settingsWithoutSecrets<T extends object>(settings: T): T {
  const {
    aiKeyBaseUrl: _keyBaseUrl,
    aiModelCatalog: _catalog,
    ...rest
  } = settings as T & {
    aiKeyBaseUrl?: unknown;
    aiModelCatalog?: unknown;
  };
  return { ...rest, aiApiKey: '', aiKeyVerified: false } as T;
}
