import { beforeEach, describe, expect, it } from 'vitest';
import { conversationRepo, messageRepo, parkedRepo } from '../../store';
import type { WorkbenchStore } from '../store';
import { freshWorkbench } from '../testSupport';
import type { SearchHitTarget } from './search';

let wb: WorkbenchStore;
let a: string;
let b: string;
let messageId: string;
let parkedId: string;

beforeEach(async () => {
  wb = await freshWorkbench();
  a = (await conversationRepo.create('A')).id;
  b = (await conversationRepo.create('B')).id;
  messageId = (await messageRepo.create(b, 'the needle in B')).id;
  parkedId = (await parkedRepo.create(b, 'parked needle')).id;
  await wb.init();
  wb.setSearch('needle');
});

describe('jumpToSearchHit', () => {
  it('a message hit in another conversation selects it, then highlights the message and asks for the scroll', async () => {
    await wb.jumpToSearchHit({ kind: 'message', conversationId: b, messageId });
    expect(wb.getState()).toMatchObject({
      activeId: b,
      highlightMessageId: messageId,
      highlightQuery: 'needle',
      pendingScroll: { messageId },
    });
    expect(wb.getState().messages.map((m) => m.id)).toEqual([messageId]);
  });

  it('a parked hit asks for the parked card and leaves the highlight alone', async () => {
    wb.api.setState({ highlightMessageId: 'earlier', highlightQuery: 'old' });
    await wb.jumpToSearchHit({ kind: 'parked', conversationId: b, parkedId });
    expect(wb.getState()).toMatchObject({
      activeId: b,
      highlightMessageId: 'earlier',
      highlightQuery: 'old',
      pendingScroll: { parkedId },
    });
  });

  it.each<[string, (ids: { b: string }) => SearchHitTarget]>([
    ['a conversation hit', ({ b }) => ({ kind: 'conversation', conversationId: b })],
    ['a message hit without a message id', ({ b }) => ({ kind: 'message', conversationId: b })],
  ])('%s selects the conversation and clears the scroll request', async (_name, hit) => {
    wb.api.setState({ pendingScroll: { messageId: 'old' } });
    await wb.jumpToSearchHit(hit({ b }));
    expect(wb.getState()).toMatchObject({ activeId: b, pendingScroll: null, highlightMessageId: null });
  });

  it('a hit in the active conversation only sets the scroll request', async () => {
    await wb.jumpToSearchHit({ kind: 'message', conversationId: a, messageId: 'm-in-a' });
    expect(wb.getState()).toMatchObject({ activeId: a, pendingScroll: { messageId: 'm-in-a' } });
  });

  it('a hit of a deleted or archived conversation changes nothing', async () => {
    await conversationRepo.update(b, { archived: true });
    await wb.reloadAll();
    const before = wb.getState();
    await wb.jumpToSearchHit({ kind: 'message', conversationId: b, messageId });
    await wb.jumpToSearchHit({ kind: 'message', conversationId: 'deleted', messageId });
    expect(wb.getState()).toBe(before);
  });

  it('drops the highlight when another selection wins while the jump reads', async () => {
    const c = (await conversationRepo.create('C')).id;
    await wb.reloadAll();
    await Promise.all([
      wb.jumpToSearchHit({ kind: 'message', conversationId: b, messageId }),
      wb.selectConversation(c),
    ]);
    expect(wb.getState()).toMatchObject({ activeId: c, highlightMessageId: null, pendingScroll: null });
  });
});
