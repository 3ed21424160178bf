export const CONTEXT_CHANGED_MESSAGE = '账号、对话或原草稿已切换，请重新润色';
export const SOURCE_DRAFT_CHANGED_MESSAGE = '来源会话草稿已修改，请返回原会话处理后再提交';
export const SOURCE_DELETED_MESSAGE = '来源会话已删除，无法提交润色结果';

/** The account, the database or the polish request is no longer the one the step started with. */
export class PromptPolishContextChangedError extends Error {
  override readonly name = 'PromptPolishContextChangedError';
  constructor() {
    super(CONTEXT_CHANGED_MESSAGE);
  }
}

/** The source conversation's draft is no longer the text that was polished. */
export class PromptPolishSourceDraftChangedError extends Error {
  override readonly name = 'PromptPolishSourceDraftChangedError';
  constructor() {
    super(SOURCE_DRAFT_CHANGED_MESSAGE);
  }
}

/** The source conversation is gone. */
export class PromptPolishSourceDeletedError extends Error {
  override readonly name = 'PromptPolishSourceDeletedError';
  constructor() {
    super(SOURCE_DELETED_MESSAGE);
  }
}

/** Failures the window's source note already explains; they need no toast of their own. */
export function isSourceError(error: unknown): boolean {
  return (
    error instanceof PromptPolishSourceDraftChangedError || error instanceof PromptPolishSourceDeletedError
  );
}

/** The user-facing message of a failure, or the fallback when it carries none. */
export function messageOf(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message || fallback;
}
