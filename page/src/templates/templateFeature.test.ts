import { afterEach, describe, expect, it } from 'vitest';
import { checkedRecord } from '../account/backup/shape';
import { currentDatabase, favoriteRepo, fixedVersionRepo, setClock } from '../store';
import { fakeClipboard, loadedLibrary, restoreClipboard } from '../workbench/actions/messages.fixtures';
import { settle } from '../workbench/testSupport';
import { createTemplateFeature } from './templateFeature';

afterEach(() => {
  restoreClipboard();
  setClock();
});

/** A library whose active conversation selects a fixed content marked as a template. */
async function withMarkedFixed(content: string, draft = '解释闭包') {
  const lib = await loadedLibrary(draft);
  await lib.wb.updateFixedVersion(lib.rulesId, { content, template: true });
  const templates = createTemplateFeature(lib.wb);
  return { ...lib, templates };
}

describe('the template mark', () => {
  it('is stored only while on, so an unmarked record looks as it always did', async () => {
    const { wb, rulesId } = await loadedLibrary();
    await wb.createFavorite('t', 'c', undefined, { template: true });
    const id = wb.getState().favorites.find((f) => f.title === 't')?.id as string;
    expect((await currentDatabase().favorites.get(id))?.template).toBe(true);
    await wb.updateFavorite(id, { template: false });
    expect(Object.keys((await currentDatabase().favorites.get(id)) ?? {})).not.toContain('template');

    await wb.updateFixedVersion(rulesId, { template: true });
    expect((await fixedVersionRepo.list()).find((f) => f.id === rulesId)?.template).toBe(true);
    await wb.updateFixedVersion(rulesId, { template: false });
    expect(Object.keys((await currentDatabase().fixedVersions.get(rulesId)) ?? {})).not.toContain('template');
  });

  it('travels through a backup file unchanged, and a misshapen one is refused', () => {
    const record = { id: 'f1', title: 't', content: '{{x}}', template: true, order: 1000, updatedAt: 1 };
    expect(checkedRecord('favorites', { ...record })).toEqual(record);
    expect(checkedRecord('fixedVersions', { id: 'x', name: 'n', content: '', template: 'yes' })).toBeNull();
  });
});

describe('sending with a marked fixed content', () => {
  it('waits for the form; a cancel copies, records and resets nothing', async () => {
    const { wb, templates } = await withMarkedFixed('请用{{语言|中文}}回答。');
    const clipboard = fakeClipboard();
    const sending = wb.sendMessage();
    await settle();
    const request = templates.store.getState().request;
    expect(request?.fields).toEqual([{ name: '语言', initial: '中文', multiline: false }]);
    // A second press while the form is open is the same send, not another one.
    await wb.sendMessage();
    templates.cancel();
    await sending;
    expect(clipboard.written).toEqual([]);
    expect(wb.getState().messages).toEqual([]);
    expect(wb.getState().draft).toBe('解释闭包');
  });

  it('copies the draft and the filled content once accepted, records the draft, and prefills next time', async () => {
    const { wb, templates } = await withMarkedFixed('请用{{语言|中文}}回答。');
    const clipboard = fakeClipboard();
    const sending = wb.sendMessage();
    await settle();
    templates.accept({ 语言: 'English' });
    await sending;
    expect(clipboard.written).toEqual(['解释闭包\n\n请用English回答。']);
    expect(wb.getState().messages.map((m) => m.content)).toEqual(['解释闭包']);
    expect(wb.getState().draft.trim()).toBe('');

    wb.api.setState({ draft: '再问一次' });
    const again = wb.sendMessage();
    await settle();
    expect(templates.store.getState().request?.fields[0].initial).toBe('English');
    templates.cancel();
    await again;
  });

  it('a content that wraps the draft is copied alone, with the built-ins filled in', async () => {
    setClock(() => new Date(2027, 0, 5, 9, 7).getTime());
    const { wb } = await withMarkedFixed('<<{{draft}}>> {{date}} {{time}}', 'body');
    const clipboard = fakeClipboard();
    await wb.sendMessage();
    expect(clipboard.written).toEqual(['<<body>> 2027-01-05 09:07']);
  });
});

describe('favourites', () => {
  it('an unmarked favourite goes in as written, braces and all; a marked one is filled in', async () => {
    const { wb } = await loadedLibrary('');
    const plain = await favoriteRepo.create('p', 'a {{b}}');
    const marked = await favoriteRepo.create('m', 'a {{b|x}}', undefined, true);
    await wb.reloadAll();
    const inserted: [string, string][] = [];
    const feature = createTemplateFeature(wb);
    feature.setComposerInsert((text, mode) => inserted.push([text, mode]));

    await feature.insertFavorite(plain.id);
    const filling = feature.insertFavorite(marked.id);
    await settle();
    feature.accept({ b: 'y' });
    await filling;
    expect(inserted).toEqual([
      ['a {{b}}', 'caret'],
      ['a y', 'caret'],
    ]);
  });
});
