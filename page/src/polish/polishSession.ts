import { blankDraft, type Conversation, currentDatabase } from '../store';
import type { AiConnection, PolishProgressEvent } from './chatClient';
import {
  contextHolds,
  currentSession,
  type PolishContext,
  type PolishEnv,
  patchSession,
  polishState,
  setPolishState,
} from './polishContext';
import { polishPrompt } from './polishRequest';
import { isLiveSession, type PromptPolishSession } from './polishStore';
import {
  CANCELLED_STAGE,
  EDITABLE_STAGE,
  FAILED_STAGE,
  stageForEvent,
  WAITING_STAGE,
} from './progressStages';
import { AiOriginNotAdmittedError, AiRequestCancelledError } from './requestErrors';
import { messageOf } from './sessionErrors';

export type PolishDisposition =
  'start-new' | 'resume-current' | 'resume-existing' | 'confirm-replace' | 'unavailable';

/** What a press of "AI优化" means now. */
export interface PolishPreparation {
  disposition: PolishDisposition;
  sourceConversationId: string | null;
  isSourceConversationActive: boolean;
}

export const POLISH_FAILED_MESSAGE = 'AI 润色失败，请稍后重试';
export const REPLACEMENT_STALE_MESSAGE = '当前内容已变化，旧结果已保留，请再次点击 AI优化';

export interface PolishSessionActions {
  preparePromptPolish(): PolishPreparation;
  requestPromptPolish(): Promise<boolean>;
  replacePromptPolish(): Promise<boolean>;
  dismissPromptPolishReplacement(): void;
  cancelPromptPolish(): void;
  minimizePromptPolish(): boolean;
  restorePromptPolish(): boolean;
  setPolishedPrompt(text: string): void;
  resetPromptPolish(options?: { force?: boolean }): boolean;
  openCompose(): void;
  closeCompose(): void;
}

function isBlank(text: string): boolean {
  return text.trim() === '';
}

/** The session, its request and the window's presentation, on top of a workbench. */
export function polishSessionActions(env: PolishEnv): PolishSessionActions {
  const { workbench, runtime } = env;

  /** Ready, not switching: the workbench takes actions. */
  function workbenchCanAct(): boolean {
    return workbench.getState().ready && !workbench.isSwitching();
  }

  /** The session ends because its context is no longer current. */
  function dropSession(): void {
    runtime.abandon();
    setPolishState(env, { promptPolishSession: null, promptPolishPresentation: 'expanded' });
  }

  function applyProgress(context: PolishContext, event: PolishProgressEvent): void {
    if (!contextHolds(env, context)) return;
    const session = currentSession(env);
    if (!session || session.requestId !== context.requestId || session.status !== 'polishing') return;
    const next = stageForEvent(event);
    // Progress never goes back; an equal value changes nothing either.
    if (next.percent <= session.progressPercent) return;
    patchSession(env, context.requestId, {
      progressPercent: next.percent,
      progressStage: next.stage,
      progressLabel: next.label,
    });
  }

  /** The retried context when the live session failed and its request is still current. */
  function retryContext(session: PromptPolishSession): PolishContext | null {
    const context = runtime.current;
    if (!context || context.requestId !== session.requestId) return null;
    if (currentDatabase() !== context.database) return null;
    if (workbench.getState().dbEpoch !== session.dbEpoch) return null;
    if (env.accountUserId() !== session.accountUserId) return null;
    return context;
  }

  /** A retry keeps the source, the snapshot and the reset value of the failed request. */
  function retryOf(retried: PolishContext, requestId: number): PolishContext {
    return {
      ...retried,
      requestId,
      database: currentDatabase(),
      dbEpoch: workbench.getState().dbEpoch,
      accountUserId: env.accountUserId(),
    };
  }

  /** A new request snapshots the active conversation's draft and its selected fixed content now. */
  function freshContext(conversation: Conversation, requestId: number): PolishContext {
    const state = workbench.getState();
    const selected = conversation.selectedFixedVersionId;
    const fixed = selected ? state.fixedVersions.find((f) => f.id === selected) : undefined;
    return {
      requestId,
      database: currentDatabase(),
      conversationId: conversation.id,
      dbEpoch: state.dbEpoch,
      accountUserId: env.accountUserId(),
      sourceText: state.draft,
      fixedContentSnapshot: fixed?.content ?? '',
      fixedTemplateSnapshot: fixed?.template ? { ...fixed } : null,
      resetDraftValue: blankDraft(state.settings.bottomPadNewlines),
    };
  }

  async function requestPromptPolish(): Promise<boolean> {
    const live = polishState(env).promptPolishSession;
    if (isLiveSession(live) && live.status !== 'error') {
      setPolishState(env, { composeOpen: true, promptPolishPresentation: 'expanded' });
      return true;
    }
    let retried: PolishContext | null = null;
    if (isLiveSession(live)) {
      retried = retryContext(live);
      if (!retried) return false;
    }

    const state = workbench.getState();
    const active = state.conversations.find((c) => c.id === state.activeId);
    const contextFor = retried
      ? (id: number) => retryOf(retried, id)
      : active && !isBlank(state.draft)
        ? (id: number) => freshContext(active, id)
        : null;
    if (!workbenchCanAct() || !contextFor) return false;

    runtime.controller?.abort();
    const controller = new AbortController();
    const context = contextFor(runtime.nextRequestId());
    runtime.current = context;
    runtime.controller = controller;

    setPolishState(env, {
      composeOpen: true,
      promptPolishPresentation: 'expanded',
      promptPolishReplacement: null,
      promptPolishSession: {
        requestId: context.requestId,
        status: 'polishing',
        actionStatus: 'idle',
        sourceText: context.sourceText,
        result: null,
        error: null,
        conversationId: context.conversationId,
        dbEpoch: context.dbEpoch,
        accountUserId: context.accountUserId,
        progressPercent: WAITING_STAGE.percent,
        progressStage: WAITING_STAGE.stage,
        progressLabel: WAITING_STAGE.label,
        sendPhase: 'idle',
        originalMessageId: null,
        fixedContentSnapshot: context.fixedContentSnapshot,
        resetDraftValue: context.resetDraftValue,
      },
    });

    const { aiBaseUrl, aiModel, aiApiKey } = workbench.getState().settings;
    const connection: AiConnection = { baseUrl: aiBaseUrl, model: aiModel, apiKey: aiApiKey };
    const isThisRequest = () => currentSession(env)?.requestId === context.requestId;

    let markdown: string;
    try {
      markdown = await polishPrompt(connection, context.sourceText, {
        signal: controller.signal,
        onProgress: (event) => applyProgress(context, event),
      });
    } catch (thrown) {
      const cancelled = controller.signal.aborted || thrown instanceof AiRequestCancelledError;
      const error = cancelled || !env.explainFailure ? thrown : await env.explainFailure(thrown, connection);
      if (!isThisRequest()) return false;
      if (!cancelled && !contextHolds(env, context)) {
        dropSession();
        return false;
      }
      runtime.controller = null;
      patchSession(env, context.requestId, {
        status: cancelled ? 'cancelled' : 'error',
        result: null,
        error: cancelled ? null : messageOf(error, POLISH_FAILED_MESSAGE),
        refusedOrigin: !cancelled && error instanceof AiOriginNotAdmittedError ? error.origin : null,
        progressStage: cancelled ? CANCELLED_STAGE.stage : FAILED_STAGE.stage,
        progressLabel: cancelled ? CANCELLED_STAGE.label : FAILED_STAGE.label,
      });
      return false;
    }

    const session = currentSession(env);
    if (!contextHolds(env, context) || session?.status !== 'polishing') {
      if (isThisRequest() && session?.status === 'polishing') dropSession();
      return false;
    }
    runtime.controller = null;
    patchSession(env, context.requestId, {
      status: 'ready',
      result: markdown,
      error: null,
      progressPercent: EDITABLE_STAGE.percent,
      progressStage: EDITABLE_STAGE.stage,
      progressLabel: EDITABLE_STAGE.label,
    });
    return true;
  }

  function resetPromptPolish(options?: { force?: boolean }): boolean {
    const session = currentSession(env);
    if (session && session.status !== 'cancelled' && !options?.force) return false;
    runtime.abandon();
    setPolishState(env, {
      promptPolishSession: null,
      promptPolishReplacement: null,
      promptPolishPresentation: 'expanded',
    });
    return true;
  }

  return {
    preparePromptPolish() {
      const state = workbench.getState();
      const session = polishState(env).promptPolishSession;
      const activeDraft = state.activeId ? state.draft : '';

      if (isLiveSession(session)) {
        const sourceActive = state.activeId === session.conversationId;
        const offerReplacement =
          session.status !== 'polishing' &&
          session.actionStatus === 'idle' &&
          workbenchCanAct() &&
          state.activeId !== null &&
          !isBlank(activeDraft) &&
          (!sourceActive || activeDraft !== session.sourceText);
        const answer = {
          sourceConversationId: session.conversationId,
          isSourceConversationActive: sourceActive,
        };
        if (offerReplacement && state.activeId !== null) {
          setPolishState(env, {
            composeOpen: false,
            promptPolishPresentation: 'expanded',
            promptPolishReplacement: {
              requestId: session.requestId,
              conversationId: state.activeId,
              sourceText: activeDraft,
              dbEpoch: state.dbEpoch,
              accountUserId: env.accountUserId(),
            },
          });
          return { disposition: 'confirm-replace', ...answer };
        }
        setPolishState(env, {
          composeOpen: true,
          promptPolishPresentation: 'expanded',
          promptPolishReplacement: null,
        });
        return { disposition: sourceActive ? 'resume-current' : 'resume-existing', ...answer };
      }

      if (!workbenchCanAct() || state.activeId === null || isBlank(activeDraft)) {
        return { disposition: 'unavailable', sourceConversationId: null, isSourceConversationActive: false };
      }
      setPolishState(env, {
        composeOpen: true,
        promptPolishPresentation: 'expanded',
        promptPolishReplacement: null,
      });
      return {
        disposition: 'start-new',
        sourceConversationId: state.activeId,
        isSourceConversationActive: true,
      };
    },

    requestPromptPolish,

    async replacePromptPolish() {
      const { promptPolishReplacement: offer, promptPolishSession: session } = polishState(env);
      const state = workbench.getState();
      const context = runtime.current;
      const holds =
        offer !== null &&
        session !== null &&
        offer.requestId === session.requestId &&
        session.status !== 'polishing' &&
        session.actionStatus === 'idle' &&
        context !== null &&
        contextHolds(env, context) &&
        workbenchCanAct() &&
        state.activeId === offer.conversationId &&
        state.draft === offer.sourceText &&
        state.dbEpoch === offer.dbEpoch &&
        env.accountUserId() === offer.accountUserId;
      if (!holds) {
        setPolishState(env, { promptPolishReplacement: null });
        if (offer) workbench.showToast(REPLACEMENT_STALE_MESSAGE, 'info');
        return false;
      }
      resetPromptPolish({ force: true });
      return requestPromptPolish();
    },

    dismissPromptPolishReplacement() {
      setPolishState(env, { promptPolishReplacement: null });
    },

    cancelPromptPolish() {
      const session = currentSession(env);
      if (session?.status !== 'polishing') return;
      runtime.abandon();
      patchSession(env, session.requestId, {
        status: 'cancelled',
        actionStatus: 'idle',
        result: null,
        error: null,
        progressStage: CANCELLED_STAGE.stage,
        progressLabel: CANCELLED_STAGE.label,
      });
    },

    minimizePromptPolish() {
      const session = currentSession(env);
      if (!session || session.status === 'cancelled') return false;
      setPolishState(env, { composeOpen: false, promptPolishPresentation: 'minimized' });
      return true;
    },

    restorePromptPolish() {
      const session = currentSession(env);
      if (!session || session.status === 'cancelled') return false;
      setPolishState(env, {
        composeOpen: true,
        promptPolishPresentation: 'expanded',
        promptPolishReplacement: null,
      });
      return true;
    },

    setPolishedPrompt(text) {
      const session = currentSession(env);
      if (session?.actionStatus !== 'idle') return;
      patchSession(env, session.requestId, { status: 'ready', result: text, error: null });
    },

    resetPromptPolish,

    openCompose() {
      setPolishState(env, { composeOpen: true });
    },

    closeCompose() {
      setPolishState(env, { composeOpen: false });
    },
  };
}
