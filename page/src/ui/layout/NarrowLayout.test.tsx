import { act, cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApp, initialWorkbenchState } from '../../app';
import { renderInApp } from '../../app/testing';
import { makeConversation, makeParked } from '../../store/testing';
import { markFirstScreenPainted } from './firstScreen';
import { NarrowLayout } from './NarrowLayout';

const app = createApp();
const { workbench } = app;
const render = renderInApp(app);

// These panes are met after the first screen, with everything in them.
markFirstScreenPainted();

function Narrow() {
  const [leftOpen, setLeftOpen] = useState(false);
  const [rightOpen, setRightOpen] = useState(false);
  return (
    <NarrowLayout
      leftOpen={leftOpen}
      rightOpen={rightOpen}
      setLeftOpen={setLeftOpen}
      setRightOpen={setRightOpen}
      onOpenSettings={() => undefined}
    />
  );
}

function showWorkbench() {
  act(() => {
    workbench.api.setState({
      ...initialWorkbenchState(),
      ready: true,
      dbEpoch: 1,
      conversations: [makeConversation('A', { title: '对话甲', createdAt: 0, updatedAt: 0 })],
      activeId: 'A',
      parked: [makeParked('p1', 'A', { title: '灵感', content: '正文', createdAt: 0, updatedAt: 0 })],
    });
  });
  render(<Narrow />);
}

const drawer = (side: 'left' | 'right') => document.querySelector(`.drawer-${side}`) as HTMLElement;
const panelOf = (side: 'left' | 'right') => drawer(side).querySelector('.drawer-panel') as HTMLElement;
const isOpen = (side: 'left' | 'right') => drawer(side).classList.contains('drawer-open');

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Escape in a layer opened from a drawer', () => {
  const user = userEvent.setup();

  it.each([
    {
      what: 'the item editor',
      side: 'right' as const,
      open: () => user.click(within(panelOf('right')).getByRole('button', { name: '灵感' })),
      shown: () => screen.queryByRole('dialog', { name: '编辑挂起' }),
    },
    {
      what: 'a delete confirmation in the side panel',
      side: 'right' as const,
      open: () => user.click(within(panelOf('right')).getByRole('button', { name: '删除' })),
      shown: () => screen.queryByRole('alertdialog', { name: '删除挂起项' }),
    },
    {
      what: 'the row menu',
      side: 'left' as const,
      open: () => user.click(within(panelOf('left')).getByRole('button', { name: '更多操作' })),
      shown: () => screen.queryByRole('menu'),
    },
    {
      what: 'the conversation delete confirmation',
      side: 'left' as const,
      open: async () => {
        await user.click(within(panelOf('left')).getByRole('button', { name: '更多操作' }));
        await user.click(screen.getByRole('menuitem', { name: '删除' }));
      },
      shown: () => screen.queryByRole('alertdialog', { name: '删除对话' }),
    },
  ])(
    'closes only $what; the drawer stays open with focus inside, the next Escape closes it',
    async ({ side, open, shown }) => {
      showWorkbench();
      await user.click(screen.getByRole('button', { name: side === 'left' ? '对话列表' : '挂起草稿' }));
      expect(isOpen(side)).toBe(true);
      await open();
      expect(shown()).toBeTruthy();

      await user.keyboard('{Escape}');
      await waitFor(() => expect(shown()).toBeNull());
      expect(isOpen(side)).toBe(true);
      await waitFor(() => expect(panelOf(side).contains(document.activeElement)).toBe(true));

      await user.keyboard('{Escape}');
      expect(isOpen(side)).toBe(false);
    },
  );

  it('keeps the drawer open while the dialog over it cannot close (saving)', async () => {
    showWorkbench();
    vi.spyOn(workbench, 'editParked').mockReturnValue(new Promise(() => undefined));
    await user.click(screen.getByRole('button', { name: '挂起草稿' }));
    await user.click(within(panelOf('right')).getByRole('button', { name: '灵感' }));
    const editor = screen.getByRole('dialog', { name: '编辑挂起' });
    await user.click(within(editor).getByRole('button', { name: '保存' }));
    expect(within(editor).getByRole('button', { name: '保存中…' })).toBeTruthy();

    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog', { name: '编辑挂起' })).toBe(editor);
    expect(isOpen('right')).toBe(true);
  });

  it('gives focus to the drawer when the dialog’s opener is gone', async () => {
    showWorkbench();
    vi.spyOn(workbench, 'deleteParked').mockImplementation(async () => {
      act(() => workbench.api.setState({ parked: [] }));
    });
    await user.click(screen.getByRole('button', { name: '挂起草稿' }));
    await user.click(within(panelOf('right')).getByRole('button', { name: '删除' }));
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: '删除' }));

    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(document.activeElement).toBe(panelOf('right'));
    expect(isOpen('right')).toBe(true);
  });

  it('makes a closed drawer inert', async () => {
    showWorkbench();
    expect(drawer('right').hasAttribute('inert')).toBe(true);
    await user.click(screen.getByRole('button', { name: '挂起草稿' }));
    expect(drawer('right').hasAttribute('inert')).toBe(false);
    expect(drawer('left').hasAttribute('inert')).toBe(true);
  });
});
