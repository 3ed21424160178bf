import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, initialWorkbenchState, type WorkbenchState } from '../../app';
import { renderInApp } from '../../app/testing';
import type { Message } from '../../store';
import { makeMessage } from '../../store/testing';
import { MessageArea } from './MessageArea';

const app = createApp();
const { workbench } = app;
const render = renderInApp(app);

// Counts how often any message's Markdown is rendered, without changing what is rendered.
const markdownRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock('react-markdown', async (importOriginal) => {
  const original = await importOriginal<typeof import('react-markdown')>();
  const Counted = (props: Parameters<typeof original.default>[0]) => {
    markdownRenders.count++;
    return original.default(props);
  };
  return { ...original, default: Counted };
});

const SENT_AT = new Date(2025, 0, 31, 9, 5, 7).getTime();

const message = (id: string, content: string, extra: Partial<Message> = {}) =>
  makeMessage(id, 'c1', { content, createdAt: SENT_AT, updatedAt: SENT_AT, ...extra });

function setState(patch: Partial<WorkbenchState>) {
  act(() => workbench.api.setState(patch));
}

function show(messages: Message[], patch: Partial<WorkbenchState> = {}) {
  workbench.api.setState({ ...initialWorkbenchState(), ready: true, activeId: 'c1', messages, ...patch });
  return render(<MessageArea />);
}

function card(id: string): HTMLElement {
  const el = document.querySelector<HTMLElement>(`[data-message-id="${id}"]`);
  if (!el) throw new Error(`no card ${id}`);
  return el;
}

beforeEach(() => {
  markdownRenders.count = 0;
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  workbench.api.setState(initialWorkbenchState());
});

describe('MessageArea contents', () => {
  it('asks to choose a conversation, then says there is nothing sent yet', () => {
    show([], { activeId: null });
    expect(screen.getByText('选择或新建一个对话开始')).toBeTruthy();
    setState({ activeId: 'c1' });
    expect(screen.getByText('还没有已发送内容。在下方编辑并发送，将合并复制到剪贴板。')).toBeTruthy();
  });

  it('shows cards oldest first with the send time', () => {
    show([message('m1', '第一条'), message('m2', '第二条')]);
    const cards = Array.from(document.querySelectorAll('[data-message-id]'));
    expect(cards.map((c) => c.getAttribute('data-message-id'))).toEqual(['m1', 'm2']);
    expect(within(card('m1')).getByText('2025-01-31 09:05:07')).toBeTruthy();
  });

  it('still shows a message whose record has no valid send time', () => {
    show([
      message('m1', '来自旧备份', { createdAt: Number.NaN }),
      message('m2', '时间越界', { createdAt: 1e20 }),
    ]);
    expect(card('m1').textContent).toContain('来自旧备份');
    expect(card('m2').textContent).toContain('时间越界');
  });

  it('mounts only the cards near the bottom of a long conversation, the last one included', () => {
    const many = Array.from({ length: 600 }, (_, i) => message(`m${i}`, `消息 ${i}`));
    show(many);
    const mounted = document.querySelectorAll('[data-message-id]');
    expect(mounted.length).toBeGreaterThan(5);
    expect(mounted.length).toBeLessThan(100);
    expect(mounted[mounted.length - 1].getAttribute('data-message-id')).toBe('m599');
  });
});

describe('MessageArea folding', () => {
  it('shows a short message whole as Markdown, without a fold label', () => {
    show([message('m1', '**第一行**\n第二行\n   ')]);
    expect(card('m1').querySelector('strong')?.textContent).toBe('第一行');
    expect(within(card('m1')).queryByRole('button', { name: /展开|收起/ })).toBeNull();
  });

  it('folds a long message to its first two lines and toggles on a click of the content or the label', () => {
    show([message('m1', '第一行\n第二行\n**第三行**')]);
    const el = card('m1');
    expect(el.querySelector('.msg-summary')?.textContent).toBe('第一行\n第二行');
    expect(el.textContent).not.toContain('第三行');

    fireEvent.click(el.querySelector('.msg-card-content') as HTMLElement);
    expect(el.querySelector('strong')?.textContent).toBe('第三行');
    const label = within(el).getByRole('button', { name: '收起' });
    expect(label.getAttribute('aria-expanded')).toBe('true');

    fireEvent.click(label);
    expect(el.textContent).not.toContain('第三行');
    expect(within(el).getByRole('button', { name: '展开' })).toBeTruthy();
  });

  it('folds to the first heading line rendered as a heading', () => {
    show([message('m1', '说明\n## 目标\n正文')]);
    const el = card('m1');
    expect(el.querySelector('h2')?.textContent).toBe('目标');
    expect(el.textContent).not.toContain('说明');
    expect(el.textContent).not.toContain('正文');
  });

  it('folds every card again when the conversation changes', () => {
    const long = message('m1', 'a\nb\nc 第三行');
    show([long]);
    fireEvent.click(within(card('m1')).getByRole('button', { name: '展开' }));
    expect(card('m1').textContent).toContain('第三行');
    setState({ activeId: 'c2', messages: [] });
    setState({ activeId: 'c1', messages: [long] });
    expect(card('m1').textContent).not.toContain('第三行');
  });
});

describe('MessageArea actions', () => {
  it.each([
    ['收藏', 'toggleStarMessage'],
    ['回填到输入框', 'backfillMessage'],
    ['复制（含固定内容）', 'copyMessage'],
  ] as const)('"%s" calls %s with the message id', (label, action) => {
    const spy = vi.spyOn(workbench, action).mockResolvedValue();
    show([message('m1', 'a'), message('m2', 'b')]);
    fireEvent.click(within(card('m2')).getByRole('button', { name: label }));
    expect(spy).toHaveBeenCalledExactlyOnceWith('m2');
  });

  it('labels a starred message "取消收藏"', () => {
    show([message('m1', 'a', { starred: true })]);
    const star = within(card('m1')).getByRole('button', { name: '取消收藏' });
    expect(star.getAttribute('aria-pressed')).toBe('true');
  });

  it('deletes only after the confirmation', () => {
    const spy = vi.spyOn(workbench, 'deleteMessage').mockResolvedValue();
    show([message('m1', 'a'), message('m2', 'b')]);

    fireEvent.click(within(card('m1')).getByRole('button', { name: '删除' }));
    let dialog = screen.getByRole('alertdialog');
    expect(within(dialog).getByText('删除消息')).toBeTruthy();
    expect(within(dialog).getByText('确定删除这条已发送内容？不可恢复。')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    expect(spy).not.toHaveBeenCalled();

    fireEvent.click(within(card('m2')).getByRole('button', { name: '删除' }));
    dialog = screen.getAllByRole('alertdialog').at(-1) as HTMLElement;
    fireEvent.click(within(dialog).getByRole('button', { name: '删除' }));
    expect(spy).toHaveBeenCalledExactlyOnceWith('m2');
  });
});

describe('MessageArea search hit', () => {
  it('shows the hit as plain text with the query marked, and returns to Markdown when cleared', () => {
    show([message('m1', '# 标题\n解析 Parser 与 parser\n第三行')], {
      highlightMessageId: null,
    });
    setState({ highlightMessageId: 'm1', highlightQuery: 'parser' });
    const el = card('m1');
    expect(el.classList).toContain('msg-card--highlighted');
    expect(el.classList).toContain('msg-card--flash');
    expect(el.querySelector('h1')).toBeNull();
    expect(el.querySelector('.msg-plain')?.textContent).toBe('# 标题\n解析 Parser 与 parser\n第三行');
    expect(Array.from(el.querySelectorAll('mark')).map((m) => m.textContent)).toEqual(['Parser', 'parser']);
    expect(within(el).queryByRole('button', { name: '展开' })).toBeNull();

    setState({ highlightMessageId: null, highlightQuery: '' });
    expect(el.classList).not.toContain('msg-card--highlighted');
    expect(el.querySelector('h1')?.textContent).toBe('标题');
  });

  it('answers a pending scroll to a message one frame later, and leaves one for a parked draft alone', async () => {
    const consume = vi.spyOn(workbench, 'consumePendingScroll');
    show([message('m1', 'a')], { pendingScroll: { parkedId: 'p1' } });
    await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    expect(consume).not.toHaveBeenCalled();

    setState({ pendingScroll: { messageId: 'm1' } });
    expect(consume).not.toHaveBeenCalled();
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(consume).toHaveBeenCalledTimes(1);
    expect(workbench.getState().pendingScroll).toBeNull();
  });
});

describe('MessageArea Markdown rendering', () => {
  it('renders a message again only when its text changes', () => {
    const m1 = message('m1', '一');
    const m2 = message('m2', '二');
    show([m1, m2]);
    expect(markdownRenders.count).toBe(2);

    // Starring, a new list, an unrelated highlight query and a new message leave m1 and m2 alone.
    setState({ messages: [{ ...m1, starred: true }, m2] });
    setState({ highlightQuery: '无关' });
    setState({ messages: [{ ...m1, starred: true }, m2, message('m3', '三')] });
    expect(markdownRenders.count).toBe(3);

    setState({ messages: [{ ...m1, content: '一（改）' }, m2, message('m3', '三')] });
    expect(markdownRenders.count).toBe(4);
    expect(card('m1').textContent).toContain('一（改）');

    // A card that shows its plain text for a while, or comes back after unmounting, reuses its rendering.
    setState({ highlightMessageId: 'm2', highlightQuery: '二' });
    setState({ highlightMessageId: null, highlightQuery: '' });
    cleanup();
    render(<MessageArea />);
    expect(card('m2').textContent).toContain('二');
    expect(markdownRenders.count).toBe(4);
  });
});
