import { draftOf } from '../../app';
import type { PolishState, PromptPolishReplacement, PromptPolishSession } from '../../polish/polishStore';
import type { WorkbenchState } from '../../workbench';

export const POLISH_FAILED_TEXT = 'AI 润色失败，请稍后重试';
export const POLISH_CANCELLED_TEXT = '本次润色已取消，请重新润色';
const UNTITLED = '未命名对话';

type Library = Pick<WorkbenchState, 'conversations' | 'drafts' | 'activeId' | 'draft'>;

/** What the progress view says went wrong, or null. */
export function errorText(session: PromptPolishSession | null): string | null {
  if (session?.status === 'error') return session.error || POLISH_FAILED_TEXT;
  if (session?.status === 'cancelled') return POLISH_CANCELLED_TEXT;
  return null;
}

export function isEditable(session: PromptPolishSession | null): boolean {
  return session?.status === 'ready' && session.result !== null && session.progressPercent === 100;
}

export function isMinimised(state: PolishState): boolean {
  const session = state.promptPolishSession;
  return state.promptPolishPresentation === 'minimized' && session !== null && session.status !== 'cancelled';
}

function titleOf(library: Library, id: string | undefined, fallback: string): string {
  const title = library.conversations.find((c) => c.id === id)?.title;
  return title ? title : fallback;
}

export function sourceTitle(session: PromptPolishSession | null, library: Library): string {
  return titleOf(library, session?.conversationId, UNTITLED);
}

export function offerTitle(offer: PromptPolishReplacement | null, library: Library): string {
  return titleOf(library, offer?.conversationId, '当前对话');
}

export function isSourceDeleted(session: PromptPolishSession | null, library: Library): boolean {
  return session !== null && !library.conversations.some((c) => c.id === session.conversationId);
}

export function isSourceDraftChanged(session: PromptPolishSession | null, library: Library): boolean {
  if (!session || isSourceDeleted(session, library)) return false;
  return draftOf(library, session.conversationId) !== session.sourceText;
}

export function canPolishCurrentDraft(
  session: PromptPolishSession | null,
  library: Library,
  busy: boolean,
): boolean {
  return library.activeId !== null && library.draft.trim() !== '' && !busy && session?.status !== 'polishing';
}

/** The note above the window's body about where the result will go, or null when it needs none. */
export function sourceNote(session: PromptPolishSession | null, library: Library): string | null {
  if (!session) return null;
  const title = sourceTitle(session, library);
  if (isSourceDeleted(session, library))
    return '原对话已删除，旧润色结果仍保留，可复制使用或重新润色当前草稿。';
  if (isSourceDraftChanged(session, library)) {
    return `对话“${title}”的草稿已更新，旧润色结果仍保留。为保护新草稿，已暂停发送和挂起；可复制旧结果，或重新润色当前草稿。`;
  }
  if (library.activeId !== session.conversationId) {
    return `本次 AI 润色来自对话“${title}”，发送或挂起只会提交到原对话。`;
  }
  return null;
}

/**
 * What the window shows of the library. Typing in the composer changes the library on every key;
 * these values change only when the window must show something else.
 */
export interface PolishSourceView {
  deleted: boolean;
  draftChanged: boolean;
  note: string | null;
  sourceActive: boolean;
  canPolishCurrent: boolean;
}

export function polishSourceView(
  session: PromptPolishSession | null,
  library: Library,
  busy: boolean,
): PolishSourceView {
  return {
    deleted: isSourceDeleted(session, library),
    draftChanged: isSourceDraftChanged(session, library),
    note: sourceNote(session, library),
    sourceActive: session !== null && library.activeId === session.conversationId,
    canPolishCurrent: session !== null && canPolishCurrentDraft(session, library, busy),
  };
}

/** Percentages shown to the user stay within 0..100. */
export function clampPercent(percent: number): number {
  return Math.min(100, Math.max(0, Math.round(percent)));
}
