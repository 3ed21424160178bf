import { describe, expect, it } from 'vitest';
import type { FixedVersion } from '../../store';
import { cardTitle, favoriteDeleteMessage, fixedPreview, fixedVersionPatch, hasOwnTitle } from './itemRules';

describe('cardTitle', () => {
  const long = '长'.repeat(200);
  it.each([
    ['own title, trimmed', '  计划  ', '正文', '计划'],
    ['blank title falls back to the first non-blank line', '  ', '\n\n第一行\n第二行', '第一行'],
    ['that line is trimmed', '', '   \n\t  缩进的行  \r\n下一行', '缩进的行'],
    ['a 200-character line is cut to 140 plus an ellipsis', '', long, `${'长'.repeat(140)}…`],
    ['exactly 140 characters stay whole', '', '字'.repeat(140), '字'.repeat(140)],
    ['nothing to show', '', ' \n\n\t', '（空）'],
  ])('%s', (_case, title, content, expected) => {
    expect(cardTitle(title, content)).toBe(expected);
  });

  it('counts characters, so a cut never splits an astral character', () => {
    const shown = cardTitle('', '😀'.repeat(150));
    expect(shown).toBe(`${'😀'.repeat(140)}…`);
  });

  it('draws the quiet style only when the title is missing or blank', () => {
    expect([hasOwnTitle(''), hasOwnTitle('   '), hasOwnTitle('x')]).toEqual([false, false, true]);
  });
});

describe('fixedVersionPatch', () => {
  const stored: FixedVersion = { id: 'f', name: '常规', content: '正文', order: 1000, updatedAt: 0 };
  it.each([
    ['nothing changed', '常规', '正文', null],
    [
      'a cleared name keeps the old one; only the changed text is stored',
      '   ',
      '新正文',
      { content: '新正文' },
    ],
    ['the name is stored trimmed', '  新名字  ', '正文', { name: '新名字' }],
    ['a name equal to the stored one once trimmed is not stored', ' 常规 ', '正文', null],
    ['whitespace in the body counts as a change', '常规', '正文 ', { content: '正文 ' }],
    ['both', '甲', '乙', { name: '甲', content: '乙' }],
  ])('%s', (_case, name, content, expected) => {
    expect(fixedVersionPatch(stored, name, content)).toEqual(expected);
  });
});

describe('texts', () => {
  it('previews a fixed content as one trimmed run of words', () => {
    expect(fixedPreview('  第一段\n\n\t第二段   结尾\n')).toBe('第一段 第二段 结尾');
    expect(fixedPreview(' \n ')).toBe('');
  });

  it('names a favourite in its delete question, or calls it 这条收藏', () => {
    expect(favoriteDeleteMessage(' 代码评审 ')).toBe('确定从收藏夹删除「代码评审」？不可恢复。');
    expect(favoriteDeleteMessage('  ')).toBe('确定从收藏夹删除「这条收藏」？不可恢复。');
  });
});
