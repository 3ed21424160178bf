let override: string | null = null;

/** Origin of the account service, fixed at build time (the desktop host's CSP admits the same one). */
export function accountBaseUrl(): string {
  return (override ?? __KESTO_ACCOUNT_BASE_URL__).replace(/\/+$/, '');
}

/** Test seam: point the client at a service started by the test (null: the build value). */
export function setAccountBaseUrl(url: string | null): void {
  override = url;
}
