import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { createApp, initialWorkbenchState, type WorkbenchState } from '../../app';
import { renderInApp } from '../../app/testing';
import { makeConversation } from '../../store/testing';
import { markFirstScreenPainted } from './firstScreen';
import { WideLayout } from './WideLayout';

const app = createApp();
const { workbench } = app;
const render = renderInApp(app);

// These panes are met after the first screen, with everything in them.
markFirstScreenPainted();

afterEach(cleanup);

function show(leftHidden: boolean, rightHidden: boolean, fullscreen = false) {
  const base = initialWorkbenchState();
  const patch: Partial<WorkbenchState> = {
    ready: true,
    conversations: [makeConversation('A', { createdAt: 0, updatedAt: 0 })],
    activeId: 'A',
    fullscreen,
    settings: { ...base.settings, leftHidden, rightHidden },
  };
  act(() => workbench.api.setState(patch));
}

const inert = (side: 'left' | 'right') =>
  (document.querySelector(`.side-pane-${side}`) as HTMLElement).hasAttribute('inert');

it('makes a hidden side pane inert and gives it back to Tab once shown', () => {
  show(false, true);
  render(<WideLayout onOpenSettings={() => undefined} />);
  for (const [left, right, fullscreen] of [
    [false, true, false],
    [true, false, false],
    [false, false, false],
    [false, false, true],
    [true, true, false],
  ]) {
    show(left, right, fullscreen);
    expect([inert('left'), inert('right')]).toEqual([left || fullscreen, right || fullscreen]);
  }
});

it('hiding a pane from its own button puts focus on the tab that shows it again', async () => {
  show(false, false);
  render(<WideLayout onOpenSettings={() => undefined} />);
  for (const [hide, expand] of [
    ['隐藏右栏', '展开右栏'],
    ['隐藏左栏', '展开左栏'],
  ]) {
    const button = screen.getByRole('button', { name: hide });
    button.focus();
    await act(async () => button.click());
    const tab = await screen.findByRole('button', { name: expand });
    expect(document.activeElement).toBe(tab);
  }
});
