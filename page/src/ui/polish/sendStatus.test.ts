import { describe, expect, it } from 'vitest';
import type { PolishSendPhase } from '../../polish/polishStore';
import { type CommitAction, sendStatus } from './sendStatus';

describe('the send button and status line', () => {
  it.each<[CommitAction | null, PolishSendPhase, boolean, string, string | null]>([
    ['send', 'original-sent', false, '原文已发送', '原文已发送'],
    ['send', 'sending-polished', false, '发送优化内容中…', '原文已发送；发送优化内容中…'],
    ['send', 'sending-original', false, '发送原文中…', '发送原文中…'],
    [null, 'original-sent', true, '重试发送优化内容', '原文已发送；可重试优化内容，不会重复发送原文。'],
    [null, 'original-sent', false, '重试发送优化内容', '原文已发送；将只发送优化内容，不会重复发送原文。'],
    [null, 'completed', false, '已发送', '原文与优化内容已发送'],
    [null, 'idle', true, '发送', null],
    ['park', 'idle', false, '发送', '正在挂起…'],
  ])('busy %s, phase %s, error %s → %s / %s', (busy, phase, hasError, button, line) => {
    expect(sendStatus(busy, phase, hasError)).toEqual({ button, line });
  });
});
