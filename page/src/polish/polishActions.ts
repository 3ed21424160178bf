import type { WorkbenchStore } from '../workbench';
import type { AiConnection } from './chatClient';
import { type PolishCommitActions, polishCommitActions } from './polishCommit';
import { type PolishEnv, PolishRuntime } from './polishContext';
import { type PolishSessionActions, polishSessionActions } from './polishSession';
import { type PolishStore, resetPolishForSwitch } from './polishStore';

export type PolishActions = PolishSessionActions & PolishCommitActions;

/** The session's page-wide machinery and its actions over one workbench and one polish store. */
export function createPolishActions(
  workbench: WorkbenchStore,
  store: PolishStore,
  accountUserId: () => string | null,
  explainFailure?: (error: unknown, connection: AiConnection) => Promise<unknown>,
): { env: PolishEnv; actions: PolishActions } {
  const env: PolishEnv = { workbench, store, accountUserId, runtime: new PolishRuntime(), explainFailure };
  return { env, actions: { ...polishSessionActions(env), ...polishCommitActions(env) } };
}

/**
 * A database switch: the running request is cancelled, the window closes and the session ends,
 * in the same step as the workbench empties its state.
 */
export function endPolishForSwitch(env: PolishEnv): void {
  env.runtime.abandon();
  resetPolishForSwitch(env.store);
}

/** Starts AI polish as the composer's button and the shortcut do. */
export function startAiPolish(actions: PolishActions): void {
  if (actions.preparePromptPolish().disposition === 'start-new') void actions.requestPromptPolish();
}
