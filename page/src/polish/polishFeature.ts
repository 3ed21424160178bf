import type { WorkbenchStore } from '../workbench';
import { type AiServiceControls, openAiServiceControls } from './aiServiceControls';
import { createPolishActions, endPolishForSwitch, type PolishActions, startAiPolish } from './polishActions';
import { createPolishStore, type PolishStore } from './polishStore';

/** AI polish as the interface and the composition root see it. */
export interface PolishFeature {
  readonly store: PolishStore;
  readonly actions: PolishActions;
  /**
   * Starts AI polish the way the button and the shortcut both do, once the availability rules
   * have passed.
   */
  startAiPolish(): void;
  /** The database is switching: the running request stops, the window closes, the session ends. */
  endForSwitch(): void;
  /** The behaviour behind the "AI 服务" settings section, for as long as it is shown. */
  openAiService(): AiServiceControls;
}

export interface PolishFeatureOptions {
  /** The signed-in account's user id, or null; a session belongs to the account it started in. */
  accountUserId?: () => string | null;
}

export function createPolishFeature(
  workbench: WorkbenchStore,
  options: PolishFeatureOptions = {},
): PolishFeature {
  const store = createPolishStore();
  const { env, actions } = createPolishActions(workbench, store, options.accountUserId ?? (() => null));
  return {
    store,
    actions,
    startAiPolish: () => startAiPolish(actions),
    endForSwitch: () => endPolishForSwitch(env),
    openAiService: () => openAiServiceControls(workbench),
  };
}
