import { createStore, type StoreApi } from 'zustand/vanilla';
import type { AiOriginsAnswer } from '../host/runtime';
import { AiOriginNotAdmittedError, CHAT_MESSAGES } from './requestErrors';

/** The origin (`scheme://host[:port]`) of an http(s) base URL, or null. */
export function aiOriginOf(baseUrl: string): string | null {
  let url: URL;
  try {
    url = new URL(baseUrl.trim());
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  return url.origin;
}

const DEFAULT_PORT: Record<string, string> = { 'http:': '80', 'https:': '443' };

/**
 * Whether a connect-src source naming one origin lets the page reach `origin`, as the web view
 * matches it: same host and port, or an http: source reached over https: (a secure upgrade, the
 * default port 80 then standing for 443). Keywords such as 'self' name no AI service.
 */
export function sourceAdmits(source: string, origin: string): boolean {
  let s: URL;
  let o: URL;
  try {
    s = new URL(source);
    o = new URL(origin);
  } catch {
    return false;
  }
  if (!(s.protocol in DEFAULT_PORT) || !(o.protocol in DEFAULT_PORT) || s.hostname !== o.hostname)
    return false;
  const sourcePort = s.port || DEFAULT_PORT[s.protocol];
  const port = o.port || DEFAULT_PORT[o.protocol];
  if (s.protocol === o.protocol) return sourcePort === port;
  return (
    s.protocol === 'http:' &&
    o.protocol === 'https:' &&
    (sourcePort === port || (sourcePort === '80' && port === '443'))
  );
}

/**
 * Whether the host lets the user allow this origin: https: anywhere, plain http: only on this
 * machine (anything else would carry the API key readable over the network).
 */
export function isAllowableOrigin(origin: string): boolean {
  let url: URL;
  try {
    url = new URL(origin);
  } catch {
    return false;
  }
  if (url.protocol === 'https:') return true;
  if (url.protocol !== 'http:') return false;
  return (
    url.hostname === 'localhost' || url.hostname === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(url.hostname)
  );
}

export interface OriginAdmissionDeps {
  /** The page runs in the desktop host, whose policy limits the origins it can reach. */
  available(): boolean;
  list(): Promise<AiOriginsAnswer>;
  allow(origin: string): Promise<AiOriginsAnswer>;
  remove(origin: string): Promise<AiOriginsAnswer>;
  /** Reloads the page (its next document gets the changed policy) after the pending writes. */
  reload(): Promise<void>;
  /** Keeps a line for the reloaded page to show, and hands it over once. */
  keepNote(note: string): void;
  takeNote(): string | null;
}

export interface OriginAdmissionState {
  /** The origins the user allowed, as the host last listed them. */
  allowed: string[];
  /** An allow or remove is under way (the page reloads when it succeeds). */
  changing: boolean;
}

export interface OriginAdmission {
  readonly store: StoreApi<OriginAdmissionState>;
  /** False in a plain browser: no policy limits the page there, and nothing of this shows. */
  available(): boolean;
  /** Reads the allowed origins again (another window may have changed them). */
  refresh(): Promise<void>;
  /** The base URL's origin when this document's policy refuses it, else null. */
  refusedOrigin(baseUrl: string): Promise<string | null>;
  /**
   * A failed request's error as the user should see it: the generic network failure of an
   * origin the policy refuses becomes `AiOriginNotAdmittedError`; anything else stays.
   */
  explain(error: unknown, baseUrl: string): Promise<unknown>;
  /** Lets the next document reach `origin`, then reloads the page. */
  allow(origin: string): Promise<void>;
  /** Takes `origin` out of the next document's policy, then reloads the page. */
  remove(origin: string): Promise<void>;
  /** What the change before the last reload was, once: the reloaded page says it. */
  takeNote(): string | null;
}

export function createOriginAdmission(deps: OriginAdmissionDeps): OriginAdmission {
  const store = createStore<OriginAdmissionState>(() => ({ allowed: [], changing: false }));
  // What this document was served with never changes while it lives; it is asked for once.
  let admitted: Promise<string[]> | null = null;

  function admittedSources(): Promise<string[]> {
    if (!admitted) {
      const asked = deps.list().then((answer) => {
        store.setState({ allowed: answer.allowed });
        return answer.admitted;
      });
      admitted = asked;
      // A failed answer is not kept: the next question asks again.
      asked.catch(() => {
        if (admitted === asked) admitted = null;
      });
    }
    return admitted;
  }

  async function refusedOrigin(baseUrl: string): Promise<string | null> {
    if (!deps.available()) return null;
    const origin = aiOriginOf(baseUrl);
    if (!origin) return null;
    let sources: string[];
    try {
      sources = await admittedSources();
    } catch (error) {
      console.error('[aiOrigins] the host did not list the admitted origins', error);
      return null;
    }
    return sources.some((source) => sourceAdmits(source, origin)) ? null : origin;
  }

  async function change(run: () => Promise<AiOriginsAnswer>, note: string): Promise<void> {
    store.setState({ changing: true });
    try {
      const answer = await run();
      store.setState({ allowed: answer.allowed });
      deps.keepNote(note);
      await deps.reload();
    } finally {
      store.setState({ changing: false });
    }
  }

  return {
    store,
    available: () => deps.available(),
    async refresh() {
      if (!deps.available()) return;
      try {
        const answer = await deps.list();
        store.setState({ allowed: answer.allowed });
      } catch (error) {
        console.error('[aiOrigins] the host did not list the allowed origins', error);
      }
    },
    refusedOrigin,
    async explain(error, baseUrl) {
      if (!(error instanceof Error) || error.message !== CHAT_MESSAGES.network) return error;
      const origin = await refusedOrigin(baseUrl);
      return origin ? new AiOriginNotAdmittedError(origin) : error;
    },
    allow: (origin) => change(() => deps.allow(origin), `已允许连接 ${origin}`),
    remove: (origin) => change(() => deps.remove(origin), `已移除 ${origin}`),
    takeNote: () => deps.takeNote(),
  };
}
