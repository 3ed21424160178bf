import { act, cleanup, screen } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, expect, it, vi } from 'vitest';
import { createApp, initialWorkbenchState } from '../../app';
import { renderInApp } from '../../app/testing';
import type { PromptPolishSession } from '../../polish/polishStore';
import { makeConversation } from '../../store/testing';
import { PolishLayer } from './PolishLayer';

const app = createApp();
const render = renderInApp(app);

afterEach(cleanup);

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
