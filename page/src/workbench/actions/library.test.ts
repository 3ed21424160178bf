import { afterEach, describe, expect, it } from 'vitest';
import { conversationRepo, currentDatabase, favoriteRepo, fixedVersionRepo, settingsRepo } from '../../store';
import { freshWorkbench } from '../testSupport';
import {
  failingClipboard,
  fakeClipboard,
  loadedLibrary,
  restoreClipboard,
  toastsOf,
} from './messages.fixtures';

afterEach(() => {
  restoreClipboard();
});

describe('fixed contents', () => {
  it('deleting the selected one falls back to none everywhere, and the next send copies the draft alone', async () => {
    const { wb, active, other, rulesId } = await loadedLibrary('hello');
    await wb.setConversationFixedVersion(active.id, rulesId);
    await conversationRepo.update(other.id, { selectedFixedVersionId: 'builtin-fixed-deploy' });
    await wb.reloadAll();

    await wb.deleteFixedVersion(rulesId);

    const s = wb.getState();
    expect(s.fixedVersions.some((f) => f.id === rulesId)).toBe(false);
    expect(s.conversations.find((c) => c.id === active.id)?.selectedFixedVersionId).toBeNull();
    expect(s.conversations.find((c) => c.id === other.id)?.selectedFixedVersionId).toBe(
      'builtin-fixed-deploy',
    );
    expect(s.settings.lastUsedFixedVersionId).toBeNull();
    expect((await conversationRepo.get(active.id))?.selectedFixedVersionId).toBeNull();
    expect((await settingsRepo.get()).lastUsedFixedVersionId).toBeNull();
    expect(await currentDatabase().tombstones.get(`fixedContents:${rulesId}`)).toBeDefined();

    const clipboard = fakeClipboard();
    await wb.sendMessage();
    expect(clipboard.written).toEqual(['hello']);
  });

  it('a pick of 无 is remembered for the next new conversation; a fresh database starts with 节省Token', async () => {
    const wb = await freshWorkbench();
    await wb.init();
    await wb.createConversation();
    const first = wb.getState().activeId as string;
    expect(wb.getState().conversations[0].selectedFixedVersionId).toBe('builtin-fixed-save-token');

    await wb.setConversationFixedVersion(first, null);
    expect(wb.getState().conversations[0].selectedFixedVersionId).toBeNull();
    expect(wb.getState().settings.lastUsedFixedVersionId).toBeNull();
    expect((await conversationRepo.get(first))?.selectedFixedVersionId).toBeNull();

    await wb.createConversation();
    const second = wb.getState().activeId as string;
    expect(second).not.toBe(first);
    expect((await conversationRepo.get(second))?.selectedFixedVersionId).toBeNull();
  });

  it('a new blank fixed content comes last and adds nothing to the final text', async () => {
    const { wb, active } = await loadedLibrary('hello');
    const created = await wb.createFixedVersion('新版本', '');
    const list = wb.getState().fixedVersions;
    expect(list.at(-1)).toMatchObject({ id: created?.id, name: '新版本', content: '' });
    expect(created?.order).toBe(Math.max(...list.slice(0, -1).map((f) => f.order)) + 1000);

    await wb.setConversationFixedVersion(active.id, created?.id ?? null);
    const clipboard = fakeClipboard();
    await wb.sendMessage();
    expect(clipboard.written).toEqual(['hello']);
  });

  it('updates, reorders and copies', async () => {
    const { wb, rulesId } = await loadedLibrary();
    await wb.updateFixedVersion(rulesId, { content: 'Stricter rules' });
    expect(wb.getState().fixedVersions.find((f) => f.id === rulesId)?.content).toBe('Stricter rules');

    const ids = wb.getState().fixedVersions.map((f) => f.id);
    await wb.reorderFixedVersions([...ids].reverse());
    expect(wb.getState().fixedVersions.map((f) => f.id)).toEqual([...ids].reverse());
    expect((await fixedVersionRepo.list()).map((f) => f.order)).toEqual(ids.map((_, i) => (i + 1) * 1000));

    const clipboard = fakeClipboard();
    await wb.copyFixedContent(rulesId);
    await wb.copyFixedContent('unknown');
    expect(clipboard.written).toEqual(['Stricter rules']);
    failingClipboard(new Error('blocked'));
    await wb.copyFixedContent(rulesId);
    expect(toastsOf(wb)).toEqual([
      ['已复制固定内容', 'success'],
      ['blocked', 'error'],
    ]);
  });

  it('an unknown id or a switch under way writes nothing', async () => {
    const { wb, active, rulesId } = await loadedLibrary();
    await wb.deleteFixedVersion('unknown');
    await wb.setConversationFixedVersion(active.id, 'unknown');
    wb.machinery.dbSwitchDepth = 1;
    await wb.deleteFixedVersion(rulesId);
    await wb.setConversationFixedVersion(active.id, null);
    expect(await currentDatabase().tombstones.count()).toBe(0);
    expect((await conversationRepo.get(active.id))?.selectedFixedVersionId).toBe(rulesId);
  });
});

describe('favourites', () => {
  it('creates with the title trimmed and the content kept as typed', async () => {
    const { wb } = await loadedLibrary();
    await wb.createFavorite('  Title  ', '  body  ');
    expect(wb.getState().favorites.at(-1)).toMatchObject({ title: 'Title', content: '  body  ' });
    expect((await favoriteRepo.list()).at(-1)).toMatchObject({ title: 'Title', content: '  body  ' });
  });

  it.each([
    ['the epoch the dialog noted is gone', 'epoch'],
    ['a switch is under way', 'switching'],
  ])('creating fails when %s', async (_label, kind) => {
    const { wb } = await loadedLibrary();
    const count = (await favoriteRepo.list()).length;
    const noted = wb.getState().dbEpoch;
    if (kind === 'epoch') wb.api.setState({ dbEpoch: noted + 1 });
    if (kind === 'switching') wb.machinery.dbSwitchDepth = 1;
    await expect(wb.createFavorite('t', 'c', noted)).rejects.toThrow('账号已切换，请重新打开新增');
    expect(await favoriteRepo.list()).toHaveLength(count);
  });

  it('a drag shows the new order at once, before the write completes', async () => {
    const { wb } = await loadedLibrary();
    const ids = wb.getState().favorites.map((f) => f.id);
    const wanted = [ids[2], ids[0], ids[1], ...ids.slice(3)];
    const writing = wb.reorderFavorites([...wanted, 'unknown']);
    expect(wb.getState().favorites.map((f) => f.id)).toEqual(wanted);
    await writing;
    expect((await favoriteRepo.list()).map((f) => f.id)).toEqual(wanted);
    expect(wb.getState().favorites.map((f) => f.id)).toEqual(wanted);
  });

  it('updates with a trimmed title and deletes with a tombstone', async () => {
    const { wb } = await loadedLibrary();
    const id = wb.getState().favorites[0].id;
    await wb.updateFavorite(id, { title: ' New ', content: ' x ' });
    expect(wb.getState().favorites[0]).toMatchObject({ title: 'New', content: ' x ' });
    await wb.deleteFavorite(id);
    expect(wb.getState().favorites.some((f) => f.id === id)).toBe(false);
    expect(await currentDatabase().tombstones.get(`favorites:${id}`)).toBeDefined();
  });

  it('a change whose context moved on stays written but leaves the state alone', async () => {
    const { wb } = await loadedLibrary();
    const before = wb.getState().favorites;
    const deleting = wb.deleteFavorite(before[0].id);
    wb.api.setState({ dbEpoch: wb.getState().dbEpoch + 1 });
    await deleting;
    expect(wb.getState().favorites).toBe(before);
    expect((await favoriteRepo.list()).some((f) => f.id === before[0].id)).toBe(false);
  });
});
