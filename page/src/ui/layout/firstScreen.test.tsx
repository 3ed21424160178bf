import { act, cleanup, render as plainRender, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { createApp, initialWorkbenchState } from '../../app';
import { renderInApp } from '../../app/testing';
import { makeConversation, makeMessage } from '../../store/testing';
import {
  markFirstScreenPainted,
  resetFirstScreenForTests,
  useFirstScreenMark,
  useFirstScreenPainted,
} from './firstScreen';
import { WideLayout } from './WideLayout';
// Loaded here already, so the cards' lazy load finds it at once instead of transforming it then.
import '../messages/MessageArea';

beforeEach(resetFirstScreenForTests);
afterEach(cleanup);

/** Marks the first screen as the workbench does, and notes whether it has been painted on each render. */
function MarkingProbe({ seen }: { seen: boolean[] }) {
  useFirstScreenMark();
  seen.push(useFirstScreenPainted());
  return null;
}

it('shows the list and the composer first, and the cards and the side panel once it has been painted', async () => {
  const app = createApp();
  act(() =>
    app.workbench.api.setState({
      ...initialWorkbenchState(),
      ready: true,
      conversations: [makeConversation('A', { title: '登录页报错', createdAt: 0, updatedAt: 0 })],
      activeId: 'A',
      messages: [makeMessage('m1', 'A', { content: '已发送的第一条' })],
    }),
  );
  renderInApp(app)(<WideLayout onOpenSettings={() => undefined} />);
  const shown = () => ({
    row: screen.queryByText('登录页报错') !== null,
    composer: screen.queryByRole('button', { name: '发送' }) !== null,
    card: document.querySelector('[data-message-id="m1"]') !== null,
    side: screen.queryByText('把不确定的灵感挂起在这里，稍后再决定。') !== null,
  });

  expect(shown()).toEqual({ row: true, composer: true, card: false, side: false });
  act(() => markFirstScreenPainted());
  // The cards' code loads only now.
  await waitFor(() => expect(shown()).toEqual({ row: true, composer: true, card: true, side: true }));
});

it('is marked painted by the workbench once a frame after its first commit has been painted', async () => {
  const seen: boolean[] = [];
  plainRender(<MarkingProbe seen={seen} />);
  // The commit and its effects have run: the frame that paints them has not.
  expect(seen).not.toContain(true);
  await waitFor(() => expect(seen.at(-1)).toBe(true));
});
