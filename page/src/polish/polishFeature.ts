import { reloadAfterPendingWrites } from '../host/reloadPage';
import { invokeHost, isDesktop } from '../host/runtime';
import type { WorkbenchStore } from '../workbench';
import { type AiServiceControls, openAiServiceControls } from './aiServiceControls';
import { createOriginAdmission, type OriginAdmission, type OriginAdmissionDeps } from './originAdmission';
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
  /** The AI service origins the desktop page may reach beyond the presets. */
  readonly origins: OriginAdmission;
}

export interface PolishFeatureOptions {
  /** The signed-in account's user id, or null; a session belongs to the account it started in. */
  accountUserId?: () => string | null;
  /** Where allowed AI origins are kept; the desktop host's commands unless given. */
  origins?: OriginAdmissionDeps;
}

// Survives the reload of this tab or window only.
const ORIGIN_NOTE_KEY = 'kesto.aiOriginNote';

const hostOrigins: OriginAdmissionDeps = {
  available: isDesktop,
  list: () => invokeHost('ai_origins_list'),
  allow: (origin) => invokeHost('ai_origin_allow', { origin }),
  remove: (origin) => invokeHost('ai_origin_remove', { origin }),
  reload: reloadAfterPendingWrites,
  keepNote(note) {
    try {
      sessionStorage.setItem(ORIGIN_NOTE_KEY, note);
    } catch {
      // Without session storage the reloaded page just says nothing.
    }
  },
  takeNote() {
    try {
      const note = sessionStorage.getItem(ORIGIN_NOTE_KEY);
      sessionStorage.removeItem(ORIGIN_NOTE_KEY);
      return note;
    } catch {
      return null;
    }
  },
};

export function createPolishFeature(
  workbench: WorkbenchStore,
  options: PolishFeatureOptions = {},
): PolishFeature {
  const store = createPolishStore();
  const origins = createOriginAdmission(options.origins ?? hostOrigins);
  const { env, actions } = createPolishActions(
    workbench,
    store,
    options.accountUserId ?? (() => null),
    (error, connection) => origins.explain(error, connection.baseUrl),
  );
  return {
    store,
    actions,
    startAiPolish: () => startAiPolish(actions),
    endForSwitch: () => endPolishForSwitch(env),
    openAiService: () => openAiServiceControls(workbench, origins),
    origins,
  };
}
