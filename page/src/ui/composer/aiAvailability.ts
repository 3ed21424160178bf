import { AI_KEY_MISSING_MESSAGE } from '../shortcuts';

export const AI_DRAFT_EMPTY = '输入内容为空';

/** Why AI polish cannot start now, or null when it can. */
export function aiPolishAvailability(aiKeyVerified: boolean, draft: string): string | null {
  if (!aiKeyVerified) return AI_KEY_MISSING_MESSAGE;
  if (draft.trim() === '') return AI_DRAFT_EMPTY;
  return null;
}

export function aiButtonTooltip(
  shortcutDisplay: string,
  availability: string | null,
  polishing: boolean,
): string {
  if (polishing) return 'AI优化：正在润色';
  const base = `AI优化（${shortcutDisplay}）`;
  return availability ? `${base}：${availability}` : base;
}
