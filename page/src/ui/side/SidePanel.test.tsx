import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApp, initialWorkbenchState, type WorkbenchState } from '../../app';
import { renderInApp } from '../../app/testing';
import type { ParkedItem } from '../../store';
import { makeConversation, makeFavorite, makeParked } from '../../store/testing';
import { ItemEditorDialog } from './ItemEditorDialog';
import { SidePanel } from './SidePanel';

const app = createApp();
const { workbench } = app;
const render = renderInApp(app);

const conv = (id: string) => makeConversation(id, { createdAt: 0, updatedAt: 0 });

const parked = (id: string, content: string, extra: Partial<ParkedItem> = {}) =>
  makeParked(id, 'A', { content, createdAt: 0, updatedAt: 0, ...extra });

const favorite = (id: string, title: string, content: string) =>
  makeFavorite(id, { title, content, updatedAt: 0 });

function setWorkbench(extra: Partial<WorkbenchState> = {}) {
  act(() => {
    workbench.api.setState({
      ...initialWorkbenchState(),
      ready: true,
      dbEpoch: 1,
      conversations: [conv('A'), conv('B')],
      activeId: 'A',
      ...extra,
    });
  });
}

function patchWorkbench(patch: Partial<WorkbenchState>) {
  act(() => workbench.api.setState(patch));
}

const bodyOf = (dialog: HTMLElement) => within(dialog).getByLabelText('正文') as HTMLTextAreaElement;

/** Adds text at the end of the body as a user edit would arrive. */
function typeBody(dialog: HTMLElement, text: string) {
  const body = bodyOf(dialog);
  fireEvent.change(body, { target: { value: body.value + text } });
}

const tab = (name: string) => screen.getByRole('tab', { name });

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('side panel', () => {
  it('shows the tab’s count and the empty text that fits', () => {
    setWorkbench({ activeId: null });
    render(<SidePanel />);
    expect(screen.getByText('选择对话后可新增挂起')).toBeTruthy();
    expect(screen.getByRole('button', { name: '新增' })).toHaveProperty('disabled', true);

    patchWorkbench({ activeId: 'A' });
    expect(screen.getByText('把不确定的灵感挂起在这里，稍后再决定。')).toBeTruthy();
    expect(screen.getByRole('button', { name: '新增' })).toHaveProperty('disabled', false);

    patchWorkbench({ parked: [parked('p1', 'a'), parked('p2', 'b')], favorites: [favorite('f1', '', 'x')] });
    expect(document.querySelector('.side-count')?.textContent).toBe('2');
    fireEvent.click(tab('收藏'));
    expect(tab('收藏').getAttribute('aria-selected')).toBe('true');
    expect(document.querySelector('.side-count')?.textContent).toBe('1');
    patchWorkbench({ favorites: [] });
    expect(screen.getByText('收藏夹为空。新增常用内容，随取随用。')).toBeTruthy();
  });

  it('titles cards by the card rule and quiets the ones without a title', () => {
    setWorkbench({
      favorites: [favorite('f1', '  ', '\n\n第一行\n第二行'), favorite('f2', '代码评审', 'x')],
    });
    render(<SidePanel />);
    fireEvent.click(tab('收藏'));
    const derived = screen.getByRole('button', { name: '第一行' });
    expect(derived.className).toContain('side-card-title--derived');
    expect(screen.getByRole('button', { name: '代码评审' }).className).not.toContain('derived');
  });

  it('refuses a new parked draft once the conversation changed, keeping what was typed', async () => {
    setWorkbench();
    const create = vi.spyOn(workbench, 'createParked');
    render(<SidePanel />);
    fireEvent.click(screen.getByRole('button', { name: '新增' }));
    const dialog = screen.getByRole('dialog', { name: '新增挂起' });
    const title = within(dialog).getByLabelText('标题（可留空）');
    await waitFor(() => expect(document.activeElement).toBe(title));
    const submit = within(dialog).getByRole('button', { name: '创建' });

    // A blank body is never submitted, neither by the button nor by Enter.
    expect(submit).toHaveProperty('disabled', true);
    fireEvent.keyDown(title, { key: 'Enter' });
    expect(create).not.toHaveBeenCalled();

    fireEvent.change(title, { target: { value: '想法' } });
    typeBody(dialog, '正文');
    expect(submit).toHaveProperty('disabled', false);
    patchWorkbench({ activeId: 'B' });
    fireEvent.click(submit);

    expect(await within(dialog).findByRole('alert')).toHaveProperty(
      'textContent',
      '当前对话已切换，请重新确认后创建',
    );
    expect(create).toHaveBeenCalledWith({ conversationId: 'A', dbEpoch: 1, title: '想法', content: '正文' });
    expect(workbench.getState().parked).toEqual([]);
    expect(screen.getByRole('dialog', { name: '新增挂起' })).toBe(dialog);
    expect((title as HTMLInputElement).value).toBe('想法');
  });

  it('edits a parked draft with its snapshot and closes on success', async () => {
    setWorkbench({ parked: [parked('p1', '旧正文', { title: '旧题' })] });
    const edit = vi.spyOn(workbench, 'editParked').mockResolvedValue();
    render(<SidePanel />);
    fireEvent.click(screen.getByRole('button', { name: '旧题' }));
    const dialog = screen.getByRole('dialog', { name: '编辑挂起' });
    expect((within(dialog).getByLabelText('标题（可留空）') as HTMLInputElement).value).toBe('旧题');
    typeBody(dialog, '，补充');
    // Ctrl+Enter in the body submits.
    fireEvent.keyDown(bodyOf(dialog), { key: 'Enter', ctrlKey: true });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(edit).toHaveBeenCalledWith('p1', '旧正文，补充', {
      title: '旧题',
      conversationId: 'A',
      dbEpoch: 1,
    });
  });

  it('closes the editor and any delete confirmation when the account changes', async () => {
    setWorkbench({ parked: [parked('p1', '正文')] });
    const remove = vi.spyOn(workbench, 'deleteParked');
    render(<SidePanel />);
    fireEvent.click(screen.getByRole('button', { name: '正文' }));
    expect(screen.getByRole('dialog', { name: '编辑挂起' })).toBeTruthy();
    patchWorkbench({ dbEpoch: 2 });
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '删除' }));
    expect(screen.getByRole('alertdialog', { name: '删除挂起项' }).textContent).toContain(
      '确定删除这条挂起草稿？不可恢复。',
    );
    patchWorkbench({ dbEpoch: 3 });
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(remove).not.toHaveBeenCalled();
  });

  it('asks before deleting a favourite, naming it', () => {
    setWorkbench({ favorites: [favorite('f1', '  ', '正文')] });
    const remove = vi.spyOn(workbench, 'deleteFavorite').mockResolvedValue();
    render(<SidePanel />);
    fireEvent.click(tab('收藏'));
    fireEvent.click(screen.getByRole('button', { name: '删除' }));
    const confirm = screen.getByRole('alertdialog', { name: '删除收藏' });
    expect(confirm.textContent).toContain('确定从收藏夹删除「这条收藏」？不可恢复。');
    fireEvent.click(within(confirm).getByRole('button', { name: '删除' }));
    expect(remove).toHaveBeenCalledWith('f1');
  });

  it.each([
    ['the clipboard’s own message', new Error('剪贴板不可用'), '剪贴板不可用'],
    ['复制失败 when there is none', new Error(''), '复制失败'],
  ])('copies a favourite’s body alone; a refusal shows %s', async (_case, failure, shown) => {
    setWorkbench({ favorites: [favorite('f1', '片段', '常用正文')] });
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(failure);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const toast = vi.spyOn(workbench, 'showToast').mockImplementation(() => undefined);
    render(<SidePanel />);
    fireEvent.click(tab('收藏'));
    fireEvent.click(screen.getByRole('button', { name: '复制正文' }));
    await waitFor(() => expect(toast).toHaveBeenCalledWith('已复制收藏正文', 'success'));
    expect(writeText).toHaveBeenCalledWith('常用正文');
    fireEvent.click(screen.getByRole('button', { name: '复制正文' }));
    await waitFor(() => expect(toast).toHaveBeenLastCalledWith(shown, 'error'));
  });

  it('shows a parked hit from the search: 挂起 tab, centred, highlighted for 1600 ms', () => {
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'],
    });
    setWorkbench({ parked: [parked('p1', '一'), parked('p2', '二')], favorites: [favorite('f1', 'x', 'y')] });
    render(<SidePanel />);
    fireEvent.click(tab('收藏'));

    patchWorkbench({ pendingScroll: { parkedId: 'p2' } });
    expect(tab('挂起').getAttribute('aria-selected')).toBe('true');
    const body = document.querySelector('.side-body') as HTMLElement;
    const card = document.querySelector('[data-item-id="p2"]') as HTMLElement;
    vi.spyOn(body, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 100, 300, 200));
    vi.spyOn(card, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 500, 300, 40));
    expect(card.className).not.toContain('highlighted');

    act(() => vi.advanceTimersToNextFrame());
    // Card centre 520, list centre 200: the list scrolls by 320.
    expect(body.scrollTop).toBe(320);
    expect(card.className).toContain('side-card--highlighted');
    expect(workbench.getState().pendingScroll).toBeNull();

    act(() => vi.advanceTimersByTime(1600 - 20));
    expect(card.className).toContain('side-card--highlighted');
    act(() => vi.advanceTimersByTime(40));
    expect(card.className).not.toContain('side-card--highlighted');
  });

  it('leaves a message hit to the message view', () => {
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'],
    });
    setWorkbench({ parked: [parked('p1', '一')] });
    render(<SidePanel />);
    fireEvent.click(tab('收藏'));
    patchWorkbench({ pendingScroll: { messageId: 'm1' } });
    act(() => vi.advanceTimersToNextFrame());
    expect(tab('收藏').getAttribute('aria-selected')).toBe('true');
    expect(workbench.getState().pendingScroll).toEqual({ messageId: 'm1' });
  });
});

describe('item editor dialog', () => {
  it('cannot be closed while saving and shows 保存失败，请重试 for a failure without a message', async () => {
    let fail: (e: unknown) => void = () => undefined;
    const submit = vi.fn(() => new Promise<void>((_, reject) => (fail = reject)));
    const onClose = vi.fn();
    render(
      <ItemEditorDialog
        target={{ kind: 'edit-favorite', id: 'f1', title: '题', content: '正文', dbEpoch: 1 }}
        submit={submit}
        onClose={onClose}
      />,
    );
    const dialog = screen.getByRole('dialog', { name: '编辑收藏' });
    fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    const saving = within(dialog).getByRole('button', { name: '保存中…' });
    expect(saving).toHaveProperty('disabled', true);
    expect(within(dialog).getByRole('button', { name: '取消' })).toHaveProperty('disabled', true);
    expect(within(dialog).getByRole('button', { name: '关闭' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(dialog.parentElement as HTMLElement);
    // A second press while saving is ignored.
    fireEvent.keyDown(within(dialog).getByLabelText('标题（可留空）'), { key: 'Enter' });
    expect(submit).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();

    await act(async () => fail(new Error('')));
    expect(within(dialog).getByRole('alert').textContent).toBe('保存失败，请重试');
    expect(within(dialog).getByRole('button', { name: '保存' })).toHaveProperty('disabled', false);
    expect((within(dialog).getByLabelText('标题（可留空）') as HTMLInputElement).value).toBe('题');
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('keeps the body exactly as typed: Enter is a line break, lists are neither continued nor renumbered', async () => {
    const submit = vi.fn(async () => undefined);
    render(
      <ItemEditorDialog
        target={{ kind: 'edit-favorite', id: 'f1', title: '题', content: '3. 第三\n1. 第一', dbEpoch: 1 }}
        onClose={vi.fn()}
        submit={submit}
      />,
    );
    const body = bodyOf(screen.getByRole('dialog'));
    await userEvent.type(body, '{Enter}- 项{Enter}');
    expect(body.value).toBe('3. 第三\n1. 第一\n- 项\n');
    expect(submit).not.toHaveBeenCalled();
    await userEvent.type(body, '{Control>}{Enter}{/Control}');
    expect(submit).toHaveBeenCalledWith(expect.anything(), '题', '3. 第三\n1. 第一\n- 项\n');
  });
});
