import { isBlank, type ToastType } from '../workbench';

export const AI_KEY_MISSING_MESSAGE = '请先在设置中配置并测试 API Key';
export const AI_DRAFT_EMPTY = '输入内容为空';
export const AI_EMPTY_DRAFT_MESSAGE = '输入内容为空，无法 AI优化';

/**
 * Why AI polish cannot start now, or null when it can. The verified mark is asked first: every
 * change of address, model or key clears it, so it alone says the service is ready.
 */
export function aiPolishAvailability(aiKeyVerified: boolean, draft: string): string | null {
  if (!aiKeyVerified) return AI_KEY_MISSING_MESSAGE;
  if (isBlank(draft)) return AI_DRAFT_EMPTY;
  return null;
}

export type AiPolishPress = { kind: 'toast'; message: string; type: ToastType } | { kind: 'start' };

/**
 * A press of the AI polish shortcut: a blank draft is named first, in words of its own, before
 * the availability decides.
 */
export function aiPolishShortcutPress(draft: string, aiKeyVerified: boolean): AiPolishPress {
  if (isBlank(draft)) return { kind: 'toast', message: AI_EMPTY_DRAFT_MESSAGE, type: 'info' };
  return aiPolishButtonPress(draft, aiKeyVerified);
}

/** A click on the AI polish button: the availability message itself, an empty draft as information. */
export function aiPolishButtonPress(draft: string, aiKeyVerified: boolean): AiPolishPress {
  const blocked = aiPolishAvailability(aiKeyVerified, draft);
  if (blocked === null) return { kind: 'start' };
  return { kind: 'toast', message: blocked, type: blocked === AI_DRAFT_EMPTY ? 'info' : 'error' };
}
