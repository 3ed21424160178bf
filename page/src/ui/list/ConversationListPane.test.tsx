import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, initialWorkbenchState } from '../../app';
import { freshWorkbench, renderInApp } from '../../app/testing';
import type { Conversation } from '../../store';
import { currentDatabase, DEFAULT_SETTINGS, messageRepo } from '../../store';
import { makeConversation } from '../../store/testing';
import { SEARCH_REQUEST_EVENT } from '../shortcuts';
import { ConversationListPane, deleteConfirmText } from './ConversationListPane';
import { menuPosition } from './RowMenu';
import { RESULTS_PAGE } from './SearchResults';

const app = createApp();
const { workbench } = app;
const render = renderInApp(app);

const conv = (id: string, title: string, extra: Partial<Conversation> = {}) =>
  makeConversation(id, { title, createdAt: 0, updatedAt: 0, ...extra });

const LIBRARY = [
  conv('a', 'Alpha', { order: 1000, color: 'blue' }),
  conv('b', 'Beta', { order: 2000 }),
  conv('c', 'Gamma', { aboveLine: false, order: 3000, color: 'no-such-colour' }),
  conv('x', 'Archived alpha', { archived: true, order: 500 }),
];

function setLibrary(
  conversations: Conversation[],
  extra: Partial<ReturnType<typeof initialWorkbenchState>> = {},
) {
  act(() => {
    workbench.api.setState({
      ...initialWorkbenchState(),
      ready: true,
      conversations,
      activeId: conversations.find((c) => !c.archived)?.id ?? null,
      settings: { ...DEFAULT_SETTINGS, showAccount: false },
      ...extra,
    });
  });
}

function renderPane(props: Partial<Parameters<typeof ConversationListPane>[0]> = {}) {
  const onOpenSettings = vi.fn();
  const onAfterSelect = vi.fn();
  render(<ConversationListPane onOpenSettings={onOpenSettings} onAfterSelect={onAfterSelect} {...props} />);
  return { onOpenSettings, onAfterSelect };
}

const rowOf = (title: string) =>
  screen.getByRole('button', { name: title }).closest('.conv-item') as HTMLElement;
const titles = () => Array.from(document.querySelectorAll('.conv-title')).map((n) => n.textContent);

beforeEach(async () => {
  await freshWorkbench();
  setLibrary(LIBRARY);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('zones', () => {
  it('shows the listed conversations around the focus line, and empty drop areas', () => {
    renderPane();
    expect(titles()).toEqual(['Alpha', 'Beta', 'Gamma']);
    const zones = document.querySelector('.conv-zones') as HTMLElement;
    const children = Array.from(zones.children);
    expect(children.findIndex((n) => n.tagName === 'HR')).toBe(2);
    expect(document.querySelector('.zone-empty')).toBeNull();
    expect(rowOf('Alpha').querySelector('.conv-dot')).toHaveProperty('style.background', 'rgb(59, 130, 246)');
    expect(rowOf('Gamma').querySelector('.conv-dot')).toHaveProperty('style.background', 'transparent');

    setLibrary([conv('c', 'Gamma', { aboveLine: false })]);
    expect(document.querySelector('.conv-zones > .zone-empty[data-zone="above"]')).not.toBeNull();
  });

  it('says so when every conversation is archived', () => {
    setLibrary([conv('x', 'Archived', { archived: true })]);
    renderPane();
    expect(screen.getByText('暂无对话，点击下方新建')).toBeTruthy();
  });

  it('selects on a click on the title, then tells the layout', async () => {
    const select = vi.spyOn(workbench, 'selectConversation').mockResolvedValue();
    const { onAfterSelect } = renderPane();
    await userEvent.click(screen.getByRole('button', { name: 'Beta' }));
    expect(select).toHaveBeenCalledWith('b');
    expect(onAfterSelect).toHaveBeenCalledOnce();
  });

  it('shows the account area only while the setting is on', () => {
    renderPane();
    expect(document.querySelector('[data-slot="account"]')).toBeNull();
    setLibrary(LIBRARY, { settings: { ...DEFAULT_SETTINGS, showAccount: true } });
    expect(document.querySelector('[data-slot="account"]')).not.toBeNull();
  });
});

describe('a long list', () => {
  // 10,000 conversations: the first 8,000 above the focus line, the rest below it.
  const many = Array.from({ length: 10_000 }, (_, i) =>
    conv(`k${i}`, `对话 ${i}`, { aboveLine: i < 8000, order: (i + 1) * 1000 }),
  );
  const ROW = 35;
  const VIEW = 600;

  /** A list scrolled within a 600 px pane: jsdom lays nothing out, so the boxes follow scrollTop. */
  function layOut() {
    const scroller = document.querySelector('.list-scroll') as HTMLElement;
    Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: VIEW });
    const list = document.querySelector('.conv-zones') as HTMLElement;
    list.getBoundingClientRect = () => new DOMRect(0, -scroller.scrollTop, 200, 0);
    return scroller;
  }
  const mountedTitles = () => titles() as string[];

  it('mounts only the rows near the view, with the space of the others kept', () => {
    setLibrary(many);
    renderPane();
    const shown = mountedTitles();
    expect(shown[0]).toBe('对话 0');
    expect(shown.length).toBeGreaterThan(10);
    expect(shown.length).toBeLessThan(100);
    const zones = document.querySelector('.conv-zones') as HTMLElement;
    expect(zones.style.paddingTop).toBe('0px');
    // Every row not mounted, and the focus line, still take their place below.
    expect(Number.parseFloat(zones.style.paddingBottom)).toBe((10_000 - shown.length) * ROW + 13);
  });

  it('mounts the rows at the scrolled position, the focus line among them', () => {
    setLibrary(many);
    renderPane();
    const scroller = layOut();
    act(() => {
      scroller.scrollTop = 8000 * ROW - VIEW / 2;
      fireEvent.scroll(scroller);
    });
    const shown = mountedTitles();
    expect(shown).toContain('对话 7999');
    expect(shown).toContain('对话 8000');
    expect(shown).not.toContain('对话 0');
    expect(shown.length).toBeLessThan(100);
    const zones = document.querySelector('.conv-zones') as HTMLElement;
    const line = Array.from(zones.children).findIndex((n) => n.tagName === 'HR');
    expect(zones.children[line - 1].textContent).toContain('对话 7999');
    expect(zones.children[line + 1].textContent).toContain('对话 8000');
  });

  it('brings the active conversation into view when it changes, e.g. after a search jump', () => {
    setLibrary(many);
    renderPane();
    const scroller = layOut();
    act(() => workbench.api.setState({ activeId: 'k9500' }));
    expect(scroller.scrollTop).toBe(9500 * ROW + 13 + ROW - VIEW);
    expect(screen.getByRole('button', { name: '对话 9500' }).getAttribute('aria-current')).toBe('true');
  });
});

describe('renaming', () => {
  it.each([
    ['Enter stores the trimmed title', '  新名字  {Enter}', '新名字'],
    ['leaving the field stores it too', 'Other', 'Other'],
    ['a blank title stores nothing', '   {Enter}', null],
    ['the same title stores nothing', ' Alpha {Enter}', null],
    ['Escape puts the old title back', 'Changed{Escape}', null],
  ])('%s', async (_name, typed, stored) => {
    const rename = vi.spyOn(workbench, 'renameConversation').mockResolvedValue();
    renderPane();
    await userEvent.dblClick(screen.getByRole('button', { name: 'Alpha' }));
    const field = screen.getByRole('textbox', { name: '重命名对话' }) as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 5]);
    await userEvent.clear(field);
    await userEvent.type(field, typed);
    if (!typed.includes('{')) fireEvent.blur(field);
    expect(screen.queryByRole('textbox', { name: '重命名对话' })).toBeNull();
    if (stored === null) expect(rename).not.toHaveBeenCalled();
    else expect(rename.mock.calls).toEqual([['a', stored]]);
    expect(screen.getByRole('button', { name: 'Alpha' })).toBeTruthy();
  });
});

describe('row menu', () => {
  const menuLabels = () => screen.getAllByRole('menuitem').map((n) => n.textContent);

  it('lists its items in order and acts after closing', async () => {
    const move = vi.spyOn(workbench, 'moveConversation').mockResolvedValue();
    renderPane();
    await userEvent.click(within(rowOf('Gamma')).getByRole('button', { name: '更多操作' }));
    expect(menuLabels()).toEqual(['重命名', '颜色…', '上移', '下移', '归档', '删除']);
    const focused = () => document.activeElement?.textContent;
    expect(focused()).toBe('重命名');
    await userEvent.keyboard('{ArrowUp}');
    expect(focused()).toBe('删除');
    await userEvent.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}');
    expect(focused()).toBe('上移');
    await userEvent.click(screen.getByRole('menuitem', { name: '上移' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(move).toHaveBeenCalledWith('c', 'up');
  });

  it.each<[string, () => void]>([
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['a press outside', () => fireEvent.mouseDown(document.body)],
    ['scrolling', () => fireEvent.scroll(document.querySelector('.list-scroll') as Element)],
    ['a resize', () => fireEvent(window, new Event('resize'))],
  ])('opens at a right click and closes on %s', (_name, closeBy) => {
    renderPane();
    fireEvent.contextMenu(rowOf('Beta').querySelector('.conv-row') as Element, { clientX: 40, clientY: 60 });
    expect(screen.getByRole('menu')).toBeTruthy();
    act(closeBy);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('keeps a menu at the pointer 8 px inside the window; puts the button menu below, right-aligned', () => {
    const size = { width: 150, height: 200 };
    const view = { width: 800, height: 600 };
    expect(menuPosition({ kind: 'pointer', x: 790, y: 590 }, size, view)).toEqual({ left: 642, top: 392 });
    expect(menuPosition({ kind: 'pointer', x: 100, y: 120 }, size, view)).toEqual({ left: 100, top: 120 });
    const anchor = new DOMRect(200, 40, 28, 28);
    expect(menuPosition({ kind: 'button', anchor }, size, view)).toEqual({ left: 78, top: 72 });
  });

  it('shows "归档失败，请重试" when archiving fails', async () => {
    vi.spyOn(workbench, 'setConversationArchived').mockRejectedValue(new Error('disk'));
    renderPane();
    await userEvent.click(within(rowOf('Beta')).getByRole('button', { name: '更多操作' }));
    await userEvent.click(screen.getByRole('menuitem', { name: '归档' }));
    await waitFor(() =>
      expect(workbench.getState().toasts).toEqual([
        expect.objectContaining({ message: '归档失败，请重试', type: 'error' }),
      ]),
    );
  });

  it('colours through the picker: the current swatch ringed, none for an unknown key', async () => {
    const colour = vi.spyOn(workbench, 'setConversationColor').mockResolvedValue();
    renderPane();
    const pressed = () =>
      Array.from(document.querySelectorAll('.conv-swatch[aria-pressed="true"]'), (n) =>
        n.getAttribute('title'),
      );
    await userEvent.click(within(rowOf('Alpha')).getByRole('button', { name: '更多操作' }));
    await userEvent.click(screen.getByRole('menuitem', { name: '颜色…' }));
    expect(Array.from(document.querySelectorAll('.conv-swatch'), (n) => n.getAttribute('title'))).toEqual([
      '无',
      '灰',
      '红',
      '橙',
      '黄',
      '绿',
      '蓝',
      '紫',
    ]);
    expect(pressed()).toEqual(['蓝']);
    await userEvent.click(screen.getByRole('button', { name: '无' }));
    expect(colour).toHaveBeenCalledWith('a', '');
    expect(document.querySelector('.conv-colors')).toBeNull();

    await userEvent.click(within(rowOf('Gamma')).getByRole('button', { name: '更多操作' }));
    await userEvent.click(screen.getByRole('menuitem', { name: '颜色…' }));
    expect(pressed()).toEqual([]);
  });

  it('deletes only after the confirmation, and reports a failure', async () => {
    const remove = vi.spyOn(workbench, 'deleteConversation').mockRejectedValue(new Error('disk'));
    renderPane();
    await userEvent.click(within(rowOf('Beta')).getByRole('button', { name: '更多操作' }));
    await userEvent.click(screen.getByRole('menuitem', { name: '删除' }));
    const dialog = screen.getByRole('alertdialog', { name: '删除对话' });
    expect(within(dialog).getByText(deleteConfirmText('Beta'))).toBeTruthy();
    expect(deleteConfirmText('Beta')).toBe(
      '永久删除「Beta」及其草稿、消息和挂起内容？本地内容立即删除，云端副本将同时删除；离线时会在联网后重试，不可恢复。若只想隐藏，请使用归档。',
    );
    expect(remove).not.toHaveBeenCalled();
    await userEvent.click(within(dialog).getByRole('button', { name: '永久删除' }));
    expect(remove).toHaveBeenCalledWith('b');
    await waitFor(() =>
      expect(workbench.getState().toasts).toEqual([
        expect.objectContaining({ message: '删除失败，请重试', type: 'error' }),
      ]),
    );
  });
});

describe('search', () => {
  // Records with fixed ids: the search lists them in id order.
  async function seedCorpus() {
    const db = currentDatabase();
    const record = (id: string, conversationId: string, content: string) => ({
      id,
      conversationId,
      content,
      order: 1000,
      createdAt: 0,
      updatedAt: 0,
    });
    await db.messages.bulkAdd([
      { ...record('m1', 'a', 'alpha message about Plans'), starred: false },
      { ...record('m2', 'x', 'plan in an archived conversation'), starred: false },
      { ...record('m3', 'gone', 'a plan left by a deleted conversation'), starred: false },
    ]);
    await db.parkedItems.add({ ...record('p1', 'a', 'parked plan'), title: '', pinned: false });
  }

  it('opens on the search request, focusing the field with its text selected', async () => {
    renderPane();
    // The key has no other place that names it than the button's tooltip.
    expect(screen.getByRole('button', { name: '搜索' }).title).toBe('搜索（Ctrl+F）');
    act(() => workbench.setSearch('beta'));
    expect(screen.queryByRole('textbox', { name: '搜索全部对话' })).toBeNull();
    // Raised outside act, as a key event does: the field must be there and focused before the
    // next key arrives, not after a render React schedules for later.
    window.dispatchEvent(new Event(SEARCH_REQUEST_EVENT));
    const field = screen.getByRole('textbox', { name: '搜索全部对话' }) as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 4]);

    // A field that cannot take focus yet (its pane still hidden) gets it once it can.
    field.blur();
    vi.spyOn(field, 'focus')
      .mockImplementationOnce(() => {})
      .mockImplementationOnce(() => {})
      .mockImplementationOnce(() => {});
    window.dispatchEvent(new Event(SEARCH_REQUEST_EVENT));
    expect(document.activeElement).not.toBe(field);
    await waitFor(() => expect(document.activeElement).toBe(field));
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 4]);

    // Typed before that frame came: the new text is kept, not selected for overwriting.
    vi.spyOn(field, 'focus').mockImplementationOnce(() => {});
    window.dispatchEvent(new Event(SEARCH_REQUEST_EVENT));
    fireEvent.change(field, { target: { value: 'betax' } });
    await new Promise((r) => setTimeout(r, 60));
    expect(workbench.getState().search).toBe('betax');
    expect([field.selectionStart, field.selectionEnd]).toEqual([5, 5]);
  });

  it('lists titles, then messages, without archived ones; jumps to a chosen hit', async () => {
    await seedCorpus();
    const jump = vi.spyOn(workbench, 'jumpToSearchHit').mockResolvedValue();
    const { onAfterSelect } = renderPane();
    await userEvent.click(screen.getByRole('button', { name: '搜索' }));
    await userEvent.type(screen.getByRole('textbox', { name: '搜索全部对话' }), 'ALPHA');
    expect(workbench.getState().search).toBe('ALPHA');
    await waitFor(() => expect(document.querySelectorAll('.search-hit')).toHaveLength(2));
    const hits = Array.from(document.querySelectorAll('.search-hit'));
    expect(hits.map((h) => h.querySelector('.search-hit-tag')?.textContent)).toEqual(['对话', '消息']);
    expect(hits[1].querySelector('mark')?.textContent).toBe('alpha');
    await userEvent.click(hits[1]);
    expect(jump).toHaveBeenCalledWith(
      expect.objectContaining({ kind: 'message', conversationId: 'a', conversationTitle: 'Alpha' }),
    );
    expect(onAfterSelect).toHaveBeenCalledOnce();

    act(() => workbench.setSearch('plan'));
    await waitFor(() => expect(document.querySelectorAll('.search-hit')).toHaveLength(3));
    expect(Array.from(document.querySelectorAll('.search-hit-head'), (n) => n.textContent)).toEqual([
      '消息Alpha',
      '消息（已删除对话）',
      '挂起Alpha',
    ]);

    act(() => workbench.setSearch('nothing like it'));
    expect(await screen.findByText('无匹配结果')).toBeTruthy();
  });

  it('reads the corpus anew only when the number of listed conversations changes', async () => {
    await seedCorpus();
    setLibrary(LIBRARY, { search: 'fresh' });
    renderPane();
    expect(await screen.findByText('无匹配结果')).toBeTruthy();
    await messageRepo.create('b', 'a fresh message');
    setLibrary([...LIBRARY], { search: 'fresh' });
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByText('无匹配结果')).toBeTruthy();
    setLibrary([...LIBRARY, conv('d', 'Delta', { order: 4000 })], { search: 'fresh' });
    await waitFor(() => expect(document.querySelectorAll('.search-hit')).toHaveLength(1));
  });

  it('does not read the corpus again when the whole list takes the place of the head', async () => {
    await seedCorpus();
    const head = LIBRARY.slice(0, 2);
    setLibrary(head, { search: 'fresh', listHead: head });
    renderPane();
    expect(await screen.findByText('无匹配结果')).toBeTruthy();
    await messageRepo.create('b', 'a fresh message');
    setLibrary(LIBRARY, { search: 'fresh', listHead: head });
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByText('无匹配结果')).toBeTruthy();
    // From the whole list on, a change of the count reads again.
    setLibrary([...LIBRARY, conv('d', 'Delta', { order: 4000 })], { search: 'fresh', listHead: head });
    await waitFor(() => expect(document.querySelectorAll('.search-hit')).toHaveLength(1));
  });

  it('draws a page of results at a time, the next one when the end scrolls into view', async () => {
    const seen: Array<(entries: Array<{ isIntersecting: boolean }>) => void> = [];
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(callback: (entries: Array<{ isIntersecting: boolean }>) => void) {
          seen.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    const many = Array.from({ length: 2 * RESULTS_PAGE + 20 }, (_, i) => ({
      id: `m${String(i).padStart(4, '0')}`,
      conversationId: 'a',
      content: `note ${i}`,
      starred: false,
      order: 1000,
      createdAt: 0,
      updatedAt: 0,
    }));
    await currentDatabase().messages.bulkAdd(many);
    setLibrary(LIBRARY, { search: 'note' });
    renderPane();
    const count = () => document.querySelectorAll('.search-hit').length;
    await waitFor(() => expect(count()).toBe(RESULTS_PAGE));
    // The observer is set up by an effect after the page is drawn.
    await waitFor(() => expect(seen).toHaveLength(1));
    act(() => seen[0]([{ isIntersecting: true }]));
    expect(count()).toBe(2 * RESULTS_PAGE);
    await waitFor(() => expect(seen).toHaveLength(2));
    act(() => seen[1]([{ isIntersecting: true }]));
    expect(count()).toBe(2 * RESULTS_PAGE + 20);
    expect(document.querySelector('.search-more')).toBeNull();
  });

  it('shows the box of a search already in effect when the pane appears', () => {
    setLibrary(LIBRARY, { search: 'beta' });
    renderPane();
    expect(screen.getByRole('textbox', { name: '搜索全部对话' })).toHaveProperty('value', 'beta');
  });

  describe('Escape in the box', () => {
    const field = () => screen.getByRole('textbox', { name: '搜索全部对话' });
    const searchButton = () => screen.getByRole('button', { name: '搜索' });
    let outside: HTMLButtonElement;

    beforeEach(() => {
      // Outside the pane's tree, so a case can take it out of the page.
      outside = document.createElement('button');
      outside.textContent = '之前';
      document.body.append(outside);
      return () => outside.remove();
    });

    function renderPaneIn(layer: 'none' | 'around-pane' | 'over-pane') {
      const pane = <ConversationListPane onOpenSettings={vi.fn()} />;
      render(
        <>
          {layer === 'around-pane' ? <div data-kesto-layer="open">{pane}</div> : pane}
          {layer === 'over-pane' && <div data-kesto-layer="open" />}
        </>,
      );
    }

    function requestFromOutside() {
      act(() => outside.focus());
      window.dispatchEvent(new Event(SEARCH_REQUEST_EVENT));
      expect(document.activeElement).toBe(field());
    }

    /** Presses Escape in the field; tells whether the press went on to the window unconsumed. */
    function pressEscape(): boolean {
      let reachedWindow = false;
      const listen = (event: KeyboardEvent) => {
        reachedWindow = !event.defaultPrevented;
      };
      window.addEventListener('keydown', listen);
      act(() => void fireEvent.keyDown(field(), { key: 'Escape' }));
      window.removeEventListener('keydown', listen);
      return reachedWindow;
    }

    it.each([
      { opened: 'by the search request', back: () => outside },
      { opened: 'by the 搜索 button', back: searchButton },
      { opened: 'by the search request from an element gone since', back: searchButton },
    ])('closes the box, clears the search and gives focus back: opened $opened', async ({ opened, back }) => {
      renderPaneIn('none');
      if (opened === 'by the 搜索 button') {
        await userEvent.click(searchButton());
      } else {
        requestFromOutside();
        if (opened.includes('gone')) outside.remove();
      }
      await userEvent.type(field(), 'beta');
      // A repeated request while the box is open keeps the first opener.
      window.dispatchEvent(new Event(SEARCH_REQUEST_EVENT));

      pressEscape();
      expect(screen.queryByRole('textbox', { name: '搜索全部对话' })).toBeNull();
      expect(workbench.getState().search).toBe('');
      expect(document.activeElement).toBe(back());
    });

    it('leaves the press to a layer over the box, and to the layer holding it when focus goes back out of it', () => {
      renderPaneIn('over-pane');
      requestFromOutside();
      expect(pressEscape()).toBe(true);
      expect(document.activeElement).toBe(field());
      cleanup();

      // The box sits in a drawer opened for it from outside: the drawer must close as well.
      renderPaneIn('around-pane');
      requestFromOutside();
      expect(pressEscape()).toBe(true);
      expect(document.activeElement).toBe(outside);
      expect(screen.queryByRole('textbox', { name: '搜索全部对话' })).toBeNull();

      // Opened from inside the drawer: the press stays with the box and the drawer stays open.
      act(() => searchButton().focus());
      fireEvent.click(searchButton());
      expect(pressEscape()).toBe(false);
      expect(document.activeElement).toBe(searchButton());
    });
  });

  it('closing the box clears the search', async () => {
    const { onOpenSettings } = renderPane();
    await userEvent.click(screen.getByRole('button', { name: '搜索' }));
    await userEvent.type(screen.getByRole('textbox', { name: '搜索全部对话' }), 'beta');
    await userEvent.click(screen.getByRole('button', { name: '关闭搜索' }));
    expect(workbench.getState().search).toBe('');
    expect(screen.queryByRole('textbox', { name: '搜索全部对话' })).toBeNull();

    await userEvent.click(screen.getByRole('button', { name: '搜索' }));
    await userEvent.type(screen.getByRole('textbox', { name: '搜索全部对话' }), 'beta');
    await userEvent.click(screen.getByRole('button', { name: '搜索' }));
    expect(workbench.getState().search).toBe('');
    await userEvent.click(screen.getByRole('button', { name: '设置' }));
    expect(onOpenSettings).toHaveBeenCalledOnce();
  });
});
