import { afterEach, describe, expect, it, vi } from 'vitest';
import { freshWorkbench } from '../../app/testing';
import type { Conversation } from '../../store';
import { conversationRepo, currentDatabase, messageRepo, parkedRepo } from '../../store';
import { makeConversation } from '../../store/testing';
import { buildCorpus, cutSnippet, DELETED_CONVERSATION_TITLE, findHits, loadSearchCorpus } from './search';

const conv = (id: string, title: string, extra: Partial<Conversation> = {}) =>
  makeConversation(id, { title, createdAt: 0, updatedAt: 0, ...extra });

const rec = (id: string, conversationId: string, content: string) => ({ id, conversationId, content });

describe('cutSnippet', () => {
  const long = `${'a'.repeat(100)}MATCH${'b'.repeat(95)}`;
  it.each([
    ['the whole short text', 'xxAByy', 'ab', 'xxAByy'],
    ['40 either side with both ends cut', long, 'match', `…${'a'.repeat(40)}MATCH${'b'.repeat(40)}…`],
    ['start kept when the match is near it', `ab${'c'.repeat(60)}`, 'AB', `ab${'c'.repeat(40)}…`],
    ['end kept when the match is near it', `${'c'.repeat(60)}ab`, 'ab', `…${'c'.repeat(40)}ab`],
    ['first occurrence, trimmed query', 'x ab ab', '  AB ', 'x ab ab'],
    ['first 80 when the query is absent', 'z'.repeat(100), 'q', 'z'.repeat(80)],
    ['regular-expression characters taken literally', 'cost (a+b)*2', '(A+B)', 'cost (a+b)*2'],
    ['characters, not code units: a pair is never split', `${'😀'.repeat(45)}k`, 'k', `…${'😀'.repeat(40)}k`],
  ])('%s', (_name, text, query, expected) => {
    expect(cutSnippet(text, query)).toBe(expected);
  });
});

describe('findHits', () => {
  const conversations = [
    conv('b1', 'Below plan', { aboveLine: false, order: 1000 }),
    conv('a2', 'second plan', { order: 2000 }),
    conv('a1', 'first PLAN', { order: 1000 }),
    conv('x', 'archived plan', { archived: true, order: 500 }),
  ];
  const corpus = buildCorpus(
    [
      rec('m1', 'a1', 'a Plan in a message'),
      rec('m2', 'x', 'plan of an archived conversation'),
      rec('m3', 'gone', 'plan of a deleted conversation'),
      rec('m4', 'b1', 'nothing here'),
    ],
    [rec('p1', 'a2', 'parked plan'), rec('p2', 'a2', 'pla'), rec('p3', 'b1', 'n plan')],
  );

  it('lists titles in list order, then messages, then parked; skips archived; names deleted', () => {
    const { hits, more } = findHits('  PLAN ', conversations, corpus);
    expect(more).toBe(false);
    expect(
      hits.map((h) => [h.kind, h.conversationId, h.messageId ?? h.parkedId, h.conversationTitle]),
    ).toEqual([
      ['conversation', 'a1', undefined, 'first PLAN'],
      ['conversation', 'a2', undefined, 'second plan'],
      ['conversation', 'b1', undefined, 'Below plan'],
      ['message', 'a1', 'm1', 'first PLAN'],
      ['message', 'gone', 'm3', DELETED_CONVERSATION_TITLE],
      ['parked', 'a2', 'p1', 'second plan'],
      ['parked', 'b1', 'p3', 'Below plan'],
    ]);
    expect(hits[3].snippet).toBe('a Plan in a message');
  });

  it.each([
    [2, ['a1', 'a2'], true],
    [4, ['a1', 'a2', 'b1', 'm1'], true],
    [7, ['a1', 'a2', 'b1', 'm1', 'm3', 'p1', 'p3'], false],
  ])('stops after %i hits and says whether more follow', (limit, ids, more) => {
    const page = findHits('plan', conversations, corpus, limit);
    expect(page.hits.map((h) => h.messageId ?? h.parkedId ?? h.conversationId)).toEqual(ids);
    expect(page.more).toBe(more);
  });

  it('never matches across two records, and finds each record once', () => {
    // "pla" + "n plan" would join into "plan" only across the separator.
    expect(findHits('pla\u0000n', [], corpus).hits).toEqual([]);
    const once = buildCorpus([rec('m', 'gone', 'aa aa aa')], []);
    expect(findHits('aa', [], once).hits).toHaveLength(1);
    expect(findHits('   ', conversations, corpus)).toEqual({ hits: [], more: false });
  });

  it('keeps offsets right where lower-casing lengthens the text', () => {
    // "İ" lower-cases to two code units; the record after it must still be found alone.
    const c = buildCorpus([rec('m1', 'gone', 'İİİ'), rec('m2', 'gone', 'xy')], []);
    expect(findHits('xy', [], c).hits.map((h) => h.messageId)).toEqual(['m2']);
    expect(findHits('y', [], c).hits.map((h) => h.messageId)).toEqual(['m2']);
  });
});

describe('loadSearchCorpus', () => {
  afterEach(() => vi.restoreAllMocks());

  it('reads every message and parked draft of the database, by record id', async () => {
    const wb = await freshWorkbench();
    const a = await conversationRepo.create('A');
    const b = await conversationRepo.create('B');
    await messageRepo.create(a.id, 'first');
    await messageRepo.create(b.id, 'second');
    await parkedRepo.create(b.id, 'parked');
    const corpus = await loadSearchCorpus(() => wb.readSearchRecords());
    expect(corpus.messageCount).toBe(2);
    expect(corpus.records.map((r) => r.content).sort()).toEqual(['first', 'parked', 'second']);
    const ids = corpus.records.slice(0, 2).map((r) => r.id);
    expect(ids).toEqual([...ids].sort());
    expect(findHits('SECOND', [], corpus).hits.map((h) => h.kind)).toEqual(['message']);
  });

  it('gives an empty corpus when the read fails', async () => {
    const wb = await freshWorkbench();
    const a = await conversationRepo.create('A');
    await messageRepo.create(a.id, 'first');
    vi.spyOn(currentDatabase().messages, 'toArray').mockRejectedValue(new Error('broken'));
    const corpus = await loadSearchCorpus(() => wb.readSearchRecords());
    expect(corpus.records).toEqual([]);
  });
});
