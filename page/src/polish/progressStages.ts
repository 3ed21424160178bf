import type { PolishProgressEvent } from './chatClient';

export interface ProgressStage {
  percent: number;
  stage: string;
  label: string;
}

export const WAITING_STAGE: ProgressStage = { percent: 0, stage: 'waiting', label: '等待开始' };
export const EDITABLE_STAGE: ProgressStage = { percent: 100, stage: 'editable', label: '结果可编辑' };
export const FAILED_STAGE = { stage: 'failed', label: '润色失败' } as const;
export const CANCELLED_STAGE = { stage: 'cancelled', label: '已取消' } as const;

/** Where a progress event of the polish request puts the stage display. */
export function stageForEvent(event: PolishProgressEvent): ProgressStage {
  const first = event.attempt === 1;
  switch (event.type) {
    case 'input-validated':
      return { percent: 10, stage: 'snapshot-validated', label: '输入与上下文已校验' };
    case 'request-dispatched':
      return first
        ? { percent: 20, stage: 'waiting-ai-response', label: '请求已发出，等待 AI 返回' }
        : { percent: 65, stage: 'waiting-retry-response', label: '重试请求已发出，等待 AI 返回' };
    case 'response-received':
      return first
        ? { percent: 55, stage: 'first-response-received', label: '已收到 AI 完整响应' }
        : { percent: 85, stage: 'retry-response-received', label: '已收到重试完整响应' };
    case 'parse-succeeded':
      return { percent: 95, stage: 'response-validated', label: '响应协议校验通过' };
  }
}
