import type { WorkbenchStore } from '../workbench';
import { type AiServiceControls, openAiServiceControls } from './aiServiceControls';
import { createPolishStore, type PolishStore } from './polishStore';

/** AI polish as the interface and the composition root see it. */
export interface PolishFeature {
  readonly store: PolishStore;
  /**
   * Starts AI polish the way the button and the shortcut both do, once the availability rules
   * have passed.
   */
  startAiPolish(): void;
  /** The behaviour behind the "AI 服务" settings section, for as long as it is shown. */
  openAiService(): AiServiceControls;
}

export function createPolishFeature(workbench: WorkbenchStore): PolishFeature {
  const store = createPolishStore();
  return {
    store,
    openAiService: () => openAiServiceControls(workbench),
    startAiPolish() {
      // The polish session comes with the AI service; until a key can be verified the
      // availability rules keep this unreachable.
    },
  };
}
