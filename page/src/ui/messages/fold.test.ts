import { describe, expect, it } from 'vitest';
import { foldMessage, formatSentAt } from './fold';

describe('foldMessage', () => {
  it.each([
    ['one line', '只有一行', { long: false, heading: false, summary: '只有一行' }],
    ['two lines', '第一行\n第二行', { long: false, heading: false, summary: '第一行\n第二行' }],
    ['a blank third line', '第一行\n第二行\n   ', { long: false, heading: false, summary: '第一行\n第二行' }],
    ['a third line', 'a\nb\nc', { long: true, heading: false, summary: 'a\nb' }],
    ['text after blank lines', 'a\n\n\n\nz', { long: true, heading: false, summary: 'a\n' }],
    ['a heading in the middle', '说明\n## 目标\n正文', { long: true, heading: true, summary: '## 目标' }],
    ['a heading alone', '\n# 标题\n\t\n', { long: false, heading: true, summary: '# 标题' }],
    ['a heading with a tab', '###\t标题\n正文', { long: true, heading: true, summary: '###\t标题' }],
    ['the first of two headings', '# 一\n# 二', { long: true, heading: true, summary: '# 一' }],
    [
      'marks without a blank',
      '#标题\n第二行\n第三行',
      { long: true, heading: false, summary: '#标题\n第二行' },
    ],
    ['seven marks', '####### 七\nb', { long: false, heading: false, summary: '####### 七\nb' }],
    ['an indented heading', ' # 缩进\nb', { long: false, heading: false, summary: ' # 缩进\nb' }],
    ['Windows line breaks', 'a\r\nb\r\nc', { long: true, heading: false, summary: 'a\nb' }],
  ])('%s', (_name, content, expected) => {
    expect(foldMessage(content)).toEqual(expected);
  });
});

describe('formatSentAt', () => {
  it('pads every field but the year to two digits, in local time', () => {
    expect(formatSentAt(new Date(2025, 0, 31, 9, 5, 7).getTime())).toBe('2025-01-31 09:05:07');
    expect(formatSentAt(new Date(2024, 11, 9, 23, 59, 0).getTime())).toBe('2024-12-09 23:59:00');
  });
});
