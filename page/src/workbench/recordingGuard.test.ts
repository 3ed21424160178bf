import { afterEach, describe, expect, it } from 'vitest';
import { messageRepo, parkedRepo } from '../store';
import { fakeClipboard, heldClipboard, loadedLibrary, restoreClipboard } from './actions/messages.fixtures';

afterEach(() => restoreClipboard());

describe('a press records once', () => {
  it.each([
    // action, then messages, parked drafts and clipboard writes after two presses at once
    ['sendMessage', 1, 1, 1],
    ['parkDraft', 0, 2, 0],
    ['convertParkedToSend', 1, 0, 1],
  ] as const)('%s pressed twice at once', async (action, messages, parked, writes) => {
    const { wb, active } = await loadedLibrary('press me');
    const item = await parkedRepo.create(active.id, 'parked text');
    await wb.reloadAll();
    const clipboard = fakeClipboard();
    const press = () => (action === 'convertParkedToSend' ? wb.convertParkedToSend(item.id) : wb[action]());

    await Promise.all([press(), press()]);

    expect(await messageRepo.listByConversation(active.id)).toHaveLength(messages);
    expect(await parkedRepo.listByConversation(active.id)).toHaveLength(parked);
    expect(clipboard.written).toHaveLength(writes);
  });

  it('records again once the first press has finished, and never holds up another conversation', async () => {
    const { wb, active, other } = await loadedLibrary('first');
    fakeClipboard();
    await wb.sendMessage();
    wb.setDraft('second');
    await wb.sendMessage();
    expect(await messageRepo.listByConversation(active.id)).toHaveLength(2);

    wb.setDraft('third');
    const held = heldClipboard();
    const first = wb.sendMessage(); // waits on the clipboard
    await wb.selectConversation(other.id);
    wb.setDraft('fourth');
    const second = wb.sendMessage();
    held.release();
    await Promise.all([first, second]);
    expect(held.writeText).toHaveBeenCalledTimes(2);
    expect((await messageRepo.listByConversation(other.id)).map((m) => m.content)).toEqual(['fourth']);
  });
});
