import { conversationRepo, currentDatabase, type FixedVersion, type KestoDatabase } from '../store';
import { draftOf, type WorkbenchStore } from '../workbench';
import type { AiConnection } from './chatClient';
import type { PolishState, PolishStore, PromptPolishSession } from './polishStore';
import {
  PromptPolishContextChangedError,
  PromptPolishSourceDeletedError,
  PromptPolishSourceDraftChangedError,
} from './sessionErrors';

/**
 * What one polish request started from. Compared by identity: a request started later is a
 * different context even when every value is equal.
 */
export interface PolishContext {
  readonly requestId: number;
  readonly database: KestoDatabase;
  readonly conversationId: string;
  readonly dbEpoch: number;
  readonly accountUserId: string | null;
  readonly sourceText: string;
  readonly fixedContentSnapshot: string;
  /** The selected fixed content's record as it was, for one marked as a template; else null. */
  readonly fixedTemplateSnapshot: FixedVersion | null;
  readonly resetDraftValue: string;
}

/** The page-wide polish machinery beside the state: the current context, its cancel controller, the request counter. */
export class PolishRuntime {
  current: PolishContext | null = null;
  controller: AbortController | null = null;
  private lastRequestId = 0;

  nextRequestId(): number {
    this.lastRequestId += 1;
    return this.lastRequestId;
  }

  /** Cancels the running request, if any, and forgets the context. */
  abandon(): void {
    this.controller?.abort();
    this.controller = null;
    this.current = null;
  }
}

/** Everything the session and the commit work with. */
export interface PolishEnv {
  workbench: WorkbenchStore;
  store: PolishStore;
  /** The signed-in account's user id, or null when signed out. */
  accountUserId: () => string | null;
  runtime: PolishRuntime;
  /** Turns a failed request's error into the one to show (for example a refused origin). */
  explainFailure?: (error: unknown, connection: AiConnection) => Promise<unknown>;
}

export function polishState(env: PolishEnv): PolishState {
  return env.store.getState();
}

export function currentSession(env: PolishEnv): PromptPolishSession | null {
  return env.store.getState().promptPolishSession;
}

export function setPolishState(env: PolishEnv, patch: Partial<PolishState>): void {
  env.store.setState(patch);
}

/** Changes the session only while it is still the given request's. */
export function patchSession(
  env: PolishEnv,
  requestId: number,
  patch: Partial<PromptPolishSession>,
): boolean {
  const session = currentSession(env);
  if (!session || session.requestId !== requestId) return false;
  env.store.setState({ promptPolishSession: { ...session, ...patch } });
  return true;
}

/** True when the account, the database and the request are still those the context started with. */
export function contextHolds(env: PolishEnv, context: PolishContext): boolean {
  return (
    env.runtime.current === context &&
    currentSession(env)?.requestId === context.requestId &&
    currentDatabase() === context.database &&
    env.workbench.getState().dbEpoch === context.dbEpoch &&
    env.accountUserId() === context.accountUserId
  );
}

/** The polish context check. */
export function checkContext(env: PolishEnv, context: PolishContext): void {
  if (!contextHolds(env, context)) throw new PromptPolishContextChangedError();
}

/** The source check: the source conversation is still listed and its draft is still the polished text. */
export function checkSource(env: PolishEnv, context: PolishContext): void {
  const state = env.workbench.getState();
  if (!state.conversations.some((c) => c.id === context.conversationId)) {
    throw new PromptPolishSourceDeletedError();
  }
  if (draftOf(state, context.conversationId) !== context.sourceText) {
    throw new PromptPolishSourceDraftChangedError();
  }
}

/**
 * The stored source check: both checks, then the stored conversation must exist with the polished
 * text as its draft. Runs inside a transaction of the context's database as well.
 */
export async function checkStoredSource(env: PolishEnv, context: PolishContext): Promise<void> {
  checkContext(env, context);
  checkSource(env, context);
  const stored = await conversationRepo.get(context.conversationId, context.database);
  checkContext(env, context);
  checkSource(env, context);
  if (!stored) throw new PromptPolishSourceDeletedError();
  if (stored.draft !== context.sourceText) throw new PromptPolishSourceDraftChangedError();
}
