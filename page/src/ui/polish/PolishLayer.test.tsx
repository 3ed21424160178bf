import { EditorView } from '@codemirror/view';
import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, beforeAll, expect, it, vi } from 'vitest';
import { createApp, initialWorkbenchState } from '../../app';
import { renderInApp } from '../../app/testing';
import type { PromptPolishSession } from '../../polish/polishStore';
import { makeConversation } from '../../store/testing';
import { PolishLayer } from './PolishLayer';

const app = createApp();
const render = renderInApp(app);

afterEach(cleanup);

// Nothing is laid out here: the editor, scrolling its caret into view, asks ranges for boxes.
beforeAll(() => {
  const range = Range.prototype as Partial<Range>;
  range.getClientRects ??= () => [] as unknown as DOMRectList;
  range.getBoundingClientRect ??= () => new DOMRect();
});

const waiting: PromptPolishSession = {
  requestId: 1,
  status: 'polishing',
  actionStatus: 'idle',
  sourceText: '原稿',
  result: null,
  error: null,
  conversationId: 'A',
  dbEpoch: 0,
  accountUserId: null,
  progressPercent: 20,
  progressStage: 'request',
  progressLabel: '请求已发出，等待 AI 返回',
  sendPhase: 'idle',
  originalMessageId: null,
  fixedContentSnapshot: '',
  resetDraftValue: '',
};

function showLibrary() {
  act(() =>
    app.workbench.api.setState({
      ...initialWorkbenchState(),
      ready: true,
      conversations: [makeConversation('A', { title: '登录页' })],
      activeId: 'A',
      draft: '原稿',
    }),
  );
}

it('stays still while the user types, and follows a change it shows', () => {
  showLibrary();
  const commits = vi.fn();
  render(
    <Profiler id="polish" onRender={commits}>
      <PolishLayer />
    </Profiler>,
  );
  commits.mockClear();
  for (const draft of ['原稿 a', '原稿 ab']) act(() => app.workbench.api.setState({ draft }));
  expect(commits).not.toHaveBeenCalled();

  act(() => {
    app.workbench.api.setState({ draft: '原稿' });
    app.polish.store.setState({ composeOpen: true, promptPolishSession: waiting });
  });
  expect(screen.queryByText(/草稿已更新/)).toBeNull();
  commits.mockClear();
  // The source draft changes under a running polish: the window says so.
  act(() => app.workbench.api.setState({ draft: '原稿 abc' }));
  expect(commits).toHaveBeenCalled();
  expect(screen.getByText(/对话“登录页”的草稿已更新/)).toBeTruthy();
});

const RESULT = '**需求描述：**\n\n1. 修好登录页';

function resultView(): EditorView | null {
  const dom = document.querySelector('.polish-editor-box .cm-editor');
  return dom ? EditorView.findFromDOM(dom as HTMLElement) : null;
}

it('opens a new result with the caret at the end of its first line, and a reopened one without moving it', async () => {
  showLibrary();
  act(() => app.polish.store.setState({ composeOpen: true, promptPolishSession: waiting }));
  render(<PolishLayer />);
  const ready = { ...waiting, status: 'ready' as const, result: RESULT, progressPercent: 100 };
  act(() => app.polish.store.setState({ promptPolishSession: ready }));

  const firstLineEnd = RESULT.indexOf('\n');
  await waitFor(() => expect(resultView()?.state.selection.main.head).toBe(firstLineEnd), { timeout: 5000 });
  expect(resultView()?.hasFocus).toBe(true);

  // The user moves the caret, closes the window with the result kept, and opens it again.
  act(() => resultView()?.dispatch({ selection: { anchor: 0 } }));
  act(() => app.polish.store.setState({ composeOpen: false }));
  act(() => app.polish.store.setState({ composeOpen: true }));
  await waitFor(() => expect(resultView()?.state.doc.toString()).toBe(RESULT), { timeout: 5000 });
  await new Promise((resolve) => setTimeout(resolve, 100));
  expect(resultView()?.state.selection.main.head).toBe(0);
});

it.each([
  { status: 'error' as const, progressStage: 'failed', progressLabel: '润色失败', alert: '接口返回 500' },
  {
    status: 'cancelled' as const,
    progressStage: 'cancelled',
    progressLabel: '已取消',
    alert: '本次润色已取消，请重新润色',
  },
])('a run that ends as $status after a partial stage shows the end, not the stage reached', (end) => {
  showLibrary();
  const partial = { ...waiting, progressPercent: 55, progressLabel: '已收到 AI 完整响应' };
  act(() => app.polish.store.setState({ composeOpen: true, promptPolishSession: partial }));
  render(<PolishLayer />);
  expect(screen.getByRole('progressbar', { name: 'AI 润色阶段进度' }).getAttribute('aria-valuenow')).toBe(
    '55',
  );
  expect(screen.getByText('55%')).toBeTruthy();

  // The session keeps the percentage it reached; the window must not show it as if still running.
  const error = end.status === 'error' ? end.alert : null;
  act(() => app.polish.store.setState({ promptPolishSession: { ...partial, ...end, error } }));
  expect(screen.queryByText(/55\s*%/)).toBeNull();
  expect(screen.queryByRole('progressbar')).toBeNull();
  expect(screen.getByText(end.progressLabel)).toBeTruthy();
  expect(screen.getByRole('alert').textContent).toBe(end.alert);
  expect(screen.getByRole('button', { name: '重新润色' })).toBeTruthy();
});
