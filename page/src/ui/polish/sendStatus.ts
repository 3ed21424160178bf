import type { PolishSendPhase } from '../../polish/polishStore';

export type CommitAction = 'send' | 'park';

export interface SendStatus {
  button: string;
  /** The polite status line under the editor; null when there is none. */
  line: string | null;
}

/** The send button's label and the status line, from the commit under way and the send phase. */
export function sendStatus(busy: CommitAction | null, phase: PolishSendPhase, hasError: boolean): SendStatus {
  const status = sendPhaseStatus(busy === 'send', phase, hasError);
  return busy === 'park' ? { ...status, line: '正在挂起…' } : status;
}

function sendPhaseStatus(sending: boolean, phase: PolishSendPhase, hasError: boolean): SendStatus {
  if (sending) {
    if (phase === 'original-sent') return { button: '原文已发送', line: '原文已发送' };
    if (phase === 'sending-polished')
      return { button: '发送优化内容中…', line: '原文已发送；发送优化内容中…' };
    return { button: '发送原文中…', line: '发送原文中…' };
  }
  if (phase === 'original-sent') {
    return {
      button: '重试发送优化内容',
      line: hasError
        ? '原文已发送；可重试优化内容，不会重复发送原文。'
        : '原文已发送；将只发送优化内容，不会重复发送原文。',
    };
  }
  if (phase === 'completed') return { button: '已发送', line: '原文与优化内容已发送' };
  return { button: '发送', line: null };
}
