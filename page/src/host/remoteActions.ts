/**
 * The receiving end of requests made from outside the page: on the desktop, a later start of the
 * program (`kesto --new`, `--picker`, `--search TEXT`) brings the running window to the front and
 * the host dispatches the window event below with `{ action, text }`. What each action does is
 * decided above this module (`src/app/`); here the event is only read and checked.
 */
export const REMOTE_ACTION_EVENT = 'kesto-remote-action';

export interface RemoteAction {
  /** "new", "picker", "search", or a name a newer host knows and this page may not. */
  readonly action: string;
  /** The search text; empty for the other actions. */
  readonly text: string;
}

/** The event's detail as a request, or null when it is not one. */
export function readRemoteAction(detail: unknown): RemoteAction | null {
  if (typeof detail !== 'object' || detail === null) return null;
  const { action, text } = detail as { action?: unknown; text?: unknown };
  if (typeof action !== 'string' || action === '') return null;
  if (text !== undefined && typeof text !== 'string') return null;
  return { action, text: text ?? '' };
}

/**
 * Where the host leaves requests while nobody listens: it may hand one over before this page's
 * script has run (the window's load can count as finished before module scripts execute).
 */
export interface RemoteActionMailbox {
  listening: boolean;
  pending: unknown[];
}

declare global {
  interface Window {
    kestoRemoteActions?: RemoteActionMailbox;
  }
}

/**
 * Calls `receive` with every well-formed request, first with those left in the mailbox, then with
 * each event; returns the removal of the listener.
 */
export function listenForRemoteActions(
  receive: (request: RemoteAction) => void,
  win: Window = window,
): () => void {
  const take = (detail: unknown) => {
    const request = readRemoteAction(detail);
    if (request) receive(request);
    else console.warn('[remote] ignored a malformed request', detail);
  };
  const onEvent = (event: Event) => take((event as CustomEvent).detail);
  win.addEventListener(REMOTE_ACTION_EVENT, onEvent);
  win.kestoRemoteActions ??= { listening: false, pending: [] };
  const mailbox = win.kestoRemoteActions;
  mailbox.listening = true;
  for (const detail of mailbox.pending.splice(0)) take(detail);
  return () => {
    mailbox.listening = false;
    win.removeEventListener(REMOTE_ACTION_EVENT, onEvent);
  };
}
