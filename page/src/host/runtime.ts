export type RuntimeKind = 'desktop' | 'web';

/** The bridge object the desktop host injects before any page script runs. */
export interface KestoHostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    kestoHost?: KestoHostBridge;
  }
}

/**
 * The AI service origins the user allowed (`allowed`, from the host's file) and the connect-src
 * sources of the policy this document was served with (`admitted`).
 */
export interface AiOriginsAnswer {
  allowed: string[];
  admitted: string[];
}

/** Commands the host answers, with their arguments and results. */
export interface HostCommandMap {
  account_token_read: { args: Record<string, never>; result: string | null };
  account_token_write: { args: { token: string }; result: null };
  account_token_delete: { args: Record<string, never>; result: null };
  ai_key_read: { args: Record<string, never>; result: string | null };
  ai_key_write: { args: { token: string }; result: null };
  ai_key_delete: { args: Record<string, never>; result: null };
  write_conversation_md: { args: { id: string; title: string; content: string }; result: null };
  delete_conversation_md: { args: { id: string }; result: null };
  conversation_mirror_dir: { args: Record<string, never>; result: string };
  'plugin:clipboard-manager|write_text': { args: { text: string; label?: string }; result: null };
  ai_origins_list: { args: Record<string, never>; result: AiOriginsAnswer };
  ai_origin_allow: { args: { origin: string }; result: AiOriginsAnswer };
  ai_origin_remove: { args: { origin: string }; result: AiOriginsAnswer };
  read_clipboard_text: { args: Record<string, never>; result: string | null };
}

export type HostCommand = keyof HostCommandMap;

function bridge(): KestoHostBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.kestoHost ?? undefined;
}

/** `desktop` exactly when the host bridge is present; asked afresh on every call. */
export function runtimeKind(): RuntimeKind {
  return bridge() ? 'desktop' : 'web';
}

export function isDesktop(): boolean {
  return runtimeKind() === 'desktop';
}

export function isWeb(): boolean {
  return runtimeKind() === 'web';
}

/** The host's plain error text, whether it rejected with a string or with an Error carrying it. */
function hostErrorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

type ArgsOf<C extends HostCommand> = HostCommandMap[C]['args'];

/**
 * Calls a host command. Resolves with its result; rejects with an Error whose message is the
 * host's error text. Callers check the runtime kind first: without the bridge this rejects.
 */
export async function invokeHost<C extends HostCommand>(
  command: C,
  ...rest: Record<string, never> extends ArgsOf<C> ? [args?: ArgsOf<C>] : [args: ArgsOf<C>]
): Promise<HostCommandMap[C]['result']> {
  const host = bridge();
  if (!host) throw new Error(`host bridge unavailable: ${command}`);
  const args = (rest[0] ?? {}) as Record<string, unknown>;
  try {
    return (await host.invoke(command, args)) as HostCommandMap[C]['result'];
  } catch (reason) {
    throw new Error(hostErrorText(reason), { cause: reason });
  }
}
