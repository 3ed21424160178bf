import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Conversation } from '../store';
import { LIST_HEAD_MIN_ROWS, LIST_HEAD_SIZE, rememberedListHead, rememberListHead } from './listHead';
import { createWorkbenchStore } from './store';

const DB = 'kesto-corpus';
const KEY = `kesto.listHead.${DB}`;

function conversation(i: number, patch: Partial<Conversation> = {}): Conversation {
  return {
    id: `c${i}`,
    title: `${i}`,
    color: '',
    tags: [],
    pinned: false,
    aboveLine: false,
    draft: '',
    order: i * 1000,
    selectedFixedVersionId: null,
    createdAt: 0,
    updatedAt: 0,
    ...patch,
  };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('the remembered head of the list', () => {
  it('is the first rows in list order: above the line first, archived ones left out', () => {
    const rows = Array.from({ length: LIST_HEAD_MIN_ROWS + 10 }, (_, i) => conversation(i));
    rows[5] = conversation(5, { archived: true });
    rows[300 % rows.length] = conversation(300, { aboveLine: true, order: 999_000 });
    rememberListHead(DB, rows.reverse());
    const head = rememberedListHead(DB);
    expect(head).toHaveLength(LIST_HEAD_SIZE);
    expect(head?.slice(0, 6)).toEqual(['c300', 'c0', 'c1', 'c2', 'c3', 'c4']);
    expect(head).not.toContain('c5');
  });

  it('is forgotten once the list is short enough to read whole', () => {
    const rows = Array.from({ length: LIST_HEAD_MIN_ROWS }, (_, i) => conversation(i));
    rememberListHead(DB, rows);
    expect(rememberedListHead(DB)).toBeDefined();
    rememberListHead(DB, [...rows.slice(1), conversation(0, { archived: true })]);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ['not JSON', '[c1'],
    ['not a list', '{"ids":["c1"]}'],
    ['an empty list', '[]'],
    ['a list that is not of ids', '["c1", 2]'],
    [
      'a longer list than is ever kept',
      JSON.stringify(Array.from({ length: LIST_HEAD_SIZE + 1 }, (_, i) => `c${i}`)),
    ],
  ])('is ignored when what is stored is %s', (_what, stored) => {
    localStorage.setItem(KEY, stored);
    expect(rememberedListHead(DB)).toBeUndefined();
  });

  it('follows the whole list a moment after it changes, and never a head still being completed', () => {
    vi.useFakeTimers();
    const wb = createWorkbenchStore();
    const rows = Array.from({ length: LIST_HEAD_MIN_ROWS }, (_, i) => conversation(i));
    wb.machinery.listPartial = true;
    wb.api.setState({ ready: true, conversations: rows.slice(0, 3) });
    vi.advanceTimersByTime(5000);
    expect(localStorage.getItem(KEY)).toBeNull();
    wb.machinery.listPartial = false;
    wb.api.setState({ conversations: rows });
    vi.advanceTimersByTime(500);
    expect(localStorage.getItem(KEY)).toBeNull();
    vi.advanceTimersByTime(500);
    expect(rememberedListHead(DB)?.[0]).toBe('c0');
  });

  it('is written at once when the page closes with the write still waiting', () => {
    vi.useFakeTimers();
    const wb = createWorkbenchStore();
    const rows = Array.from({ length: LIST_HEAD_MIN_ROWS }, (_, i) => conversation(i));
    wb.api.setState({ ready: true, conversations: rows });
    wb.flushListHead();
    expect(rememberedListHead(DB)).toHaveLength(LIST_HEAD_SIZE);
  });
});
