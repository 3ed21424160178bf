import { createStore, type StoreApi } from 'zustand/vanilla';

export type PolishStatus = 'polishing' | 'ready' | 'error' | 'cancelled';
export type PolishActionStatus = 'idle' | 'sending' | 'parking' | 'committed';
export type PolishSendPhase =
  'idle' | 'sending-original' | 'original-sent' | 'sending-polished' | 'completed';
export type PolishPresentation = 'expanded' | 'minimized';

export interface PromptPolishSession {
  requestId: number;
  status: PolishStatus;
  actionStatus: PolishActionStatus;
  sourceText: string;
  result: string | null;
  error: string | null;
  /** The service origin the desktop page's policy refused, when that made the request fail. */
  refusedOrigin?: string | null;
  conversationId: string;
  dbEpoch: number;
  accountUserId: string | null;
  progressPercent: number;
  progressStage: string;
  progressLabel: string;
  sendPhase: PolishSendPhase;
  originalMessageId: string | null;
  fixedContentSnapshot: string;
  resetDraftValue: string;
}

export interface PromptPolishReplacement {
  requestId: number;
  conversationId: string;
  sourceText: string;
  dbEpoch: number;
  accountUserId: string | null;
}

/** What the AI polish window shows; kept beside the workbench state, never stored. */
export interface PolishState {
  composeOpen: boolean;
  promptPolishSession: PromptPolishSession | null;
  promptPolishPresentation: PolishPresentation;
  promptPolishReplacement: PromptPolishReplacement | null;
}

export type PolishStore = StoreApi<PolishState>;

export function initialPolishState(): PolishState {
  return {
    composeOpen: false,
    promptPolishSession: null,
    promptPolishPresentation: 'expanded',
    promptPolishReplacement: null,
  };
}

export function createPolishStore(): PolishStore {
  return createStore<PolishState>()(initialPolishState);
}

/** A database switch ends the session and closes its window: everything goes back to the start. */
export function resetPolishForSwitch(store: PolishStore): void {
  store.setState(initialPolishState());
}

/** Neither cancelled nor committed: the session may still produce or commit a result. */
export function isLiveSession(session: PromptPolishSession | null): session is PromptPolishSession {
  return session !== null && session.status !== 'cancelled' && session.actionStatus !== 'committed';
}
