import { describe, expect, it } from 'vitest';
import type { Conversation } from '../store';
import { buildPickerIndex, rankPicker } from './pickerIndex';

const conv = (id: string, title: string, extra: Partial<Conversation> = {}): Conversation => ({
  id,
  title,
  color: '',
  tags: [],
  pinned: false,
  aboveLine: true,
  draft: '',
  order: 0,
  selectedFixedVersionId: null,
  createdAt: 0,
  updatedAt: 0,
  ...extra,
});

const index = buildPickerIndex({
  favorites: [
    { id: 'f1', title: '', content: '\n  部署前检查清单\n第二行', order: 1, updatedAt: 0 },
    { id: 'f2', title: '代码评审', content: '请按清单评审', order: 2, updatedAt: 0, template: true },
  ],
  fixedVersions: [{ id: 'x1', name: '节省Token', content: '回答要简短', order: 1, updatedAt: 0 }],
  parked: [],
  conversations: [
    conv('c1', '部署流水线', { tags: ['运维'] }),
    conv('c2', '旧项目', { archived: true }),
    conv('c3', 'Deploy pipeline'),
  ],
  actions: [{ id: 'settings', name: '设置', description: '' }],
});

const top = (query: string) => rankPicker(index, query).map((r) => r.entry.key);

describe('rankPicker', () => {
  it.each([
    ['a name match before a body match', '清单', ['favorite:f1', 'favorite:f2']],
    ['CJK characters in order, not together', '部清', ['favorite:f1']],
    ['a conversation by its tag', '运维', ['conversation:c1']],
    ['Latin letters fuzzily, any case', 'DPL', ['conversation:c3']],
    ['an action by its visible name', '设置', ['action:settings']],
    ['archived conversations are left out', '旧项目', []],
  ])('%s', (_label, query, expected) => {
    expect(top(query).slice(0, expected.length)).toEqual(expected);
    if (expected.length === 0) expect(top(query)).toEqual([]);
  });

  it('rests in kind order before anything is typed, naming untitled bodies by their first line', () => {
    expect(top('')).toEqual([
      'favorite:f1',
      'favorite:f2',
      'fixed:x1',
      'action:settings',
      'conversation:c1',
      'conversation:c3',
    ]);
    expect(index.entries[0].name).toBe('部署前检查清单');
    expect(index.entries[1].template).toBe(true);
  });

  it('reports where the query matched the name, for highlighting', () => {
    const [first] = rankPicker(index, '评审');
    expect(first.entry.key).toBe('favorite:f2');
    expect(first.nameMatches).toEqual([2, 3]);
  });
});
