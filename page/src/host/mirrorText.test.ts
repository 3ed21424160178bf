import { describe, expect, it } from 'vitest';
import { mirrorFileText, mirrorTime } from './mirrorText';

const at = Date.UTC(2025, 0, 2, 3, 4, 5, 678);

describe('mirror file text', () => {
  it('writes the heading, all five facts, numbered messages by order and parked drafts by order', () => {
    const text = mirrorFileText(
      { id: 'c1', title: 'Plan', tags: ['x', 'y'], createdAt: at, updatedAt: at + 1 },
      [
        { content: 'second', order: 2000, createdAt: at + 20 },
        { content: 'first', order: 1000, createdAt: at + 10 },
      ],
      [{ content: 'later', order: 2000 }, { order: 1000 }],
      '常规',
    );
    expect(text).toBe(
      [
        '# Plan',
        '',
        '<!-- id: c1 · 创建: 2025-01-02T03:04:05.678Z · 更新: 2025-01-02T03:04:05.679Z · 标签: x, y · 固定内容: 常规 -->',
        '',
        '## 已发送消息（2）',
        '',
        '### 1 · 2025-01-02T03:04:05.688Z',
        '',
        'first',
        '',
        '### 2 · 2025-01-02T03:04:05.698Z',
        '',
        'second',
        '',
        '## 挂起（2）',
        '',
        '---',
        '',
        '',
        '',
        '---',
        '',
        'later',
        '',
      ].join('\n'),
    );
  });

  it('names an untitled conversation 对话, says there are no messages and leaves out what is missing', () => {
    expect(mirrorFileText({ id: 'c2', title: '', tags: [], createdAt: at }, [], [], '')).toBe(
      [
        '# 对话',
        '',
        '<!-- id: c2 · 创建: 2025-01-02T03:04:05.678Z · 更新: undefined -->',
        '',
        '## 已发送消息（0）',
        '',
        '_（暂无已发送消息）_',
        '',
      ].join('\n'),
    );
  });

  it.each([
    [0, '1970-01-01T00:00:00.000Z'],
    [8.64e15 + 1, '8640000000000001'],
    [Number.NaN, 'NaN'],
    [undefined, 'undefined'],
    [null, 'null'],
    ['2025', '2025'],
  ])('writes the time %s as %s', (value, expected) => {
    expect(mirrorTime(value)).toBe(expected);
  });
});
