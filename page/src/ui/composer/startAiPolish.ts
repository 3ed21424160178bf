import { workbench } from '../../workbench';

interface PolishEntry {
  preparePromptPolish?: () => Promise<{ disposition: string }>;
  requestPromptPolish?: () => Promise<unknown>;
}

/**
 * Starts AI polish the way the button and the shortcut both do. The polish session only exists
 * once an AI service can be configured; until then the availability rules keep this unreachable.
 */
export function startAiPolish(): void {
  const polish = workbench as unknown as PolishEntry;
  if (!polish.preparePromptPolish || !polish.requestPromptPolish) return;
  void polish.preparePromptPolish().then((answer) => {
    if (answer.disposition === 'start-new') void polish.requestPromptPolish?.();
  });
}
