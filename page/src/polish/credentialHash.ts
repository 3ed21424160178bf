/** SHA-256 of the key's UTF-8 bytes as 64 lower-case hex digits: binds a cached catalogue to its key. */
export async function credentialHash(key: string): Promise<string> {
  const digest = await globalThis.crypto.subtle.digest('SHA-256', new TextEncoder().encode(key));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}
