import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WorkbenchNeed } from './workbenchChunk';

vi.mock('./Workbench', () => ({ Workbench: () => <p>工作台</p> }));

// Paints happen when the test says so.
const paints = vi.hoisted(() => ({ pending: [] as (() => void)[] }));
vi.mock('../../host/afterPaint', () => ({
  afterNextPaint: (fn: () => void) => {
    paints.pending.push(fn);
    return () => {
      paints.pending = paints.pending.filter((f) => f !== fn);
    };
  },
}));

// The chunk's module keeps its load for the page's life: each case gets a fresh one.
async function freshChunk() {
  vi.resetModules();
  return import('./workbenchChunk');
}

type Chunk = Awaited<ReturnType<typeof freshChunk>>;

function Root({ chunk, need }: { chunk: Chunk; need: WorkbenchNeed }) {
  const Workbench = chunk.useWorkbenchComponent(need);
  return Workbench ? <Workbench /> : <p>加载中…</p>;
}

const shown = () => screen.queryByText('工作台') !== null;

/** Lets a load that was asked for finish. */
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 50)));

function paint(): Promise<void> {
  return act(async () => {
    const due = paints.pending;
    paints.pending = [];
    for (const fn of due) fn();
  });
}

beforeEach(() => {
  localStorage.clear();
  paints.pending = [];
});
afterEach(cleanup);

describe('the workbench component', () => {
  it('loads at once when needed, once painted when not shown yet, and not before it is asked for', async () => {
    const cases: { need: WorkbenchNeed; atOnce: boolean; painted: boolean }[] = [
      { need: 'now', atOnce: true, painted: true },
      { need: 'after-paint', atOnce: false, painted: true },
      { need: 'not-yet', atOnce: false, painted: false },
    ];
    for (const { need, atOnce, painted } of cases) {
      render(<Root chunk={await freshChunk()} need={need} />);
      await settle();
      expect({ need, shown: shown() }).toEqual({ need, shown: atOnce });
      await paint();
      await settle();
      expect({ need, shown: shown() }).toEqual({ need, shown: painted });
      cleanup();
    }
  });

  it('follows a load the start began, and loads when a library guessed empty is not', async () => {
    const chunk = await freshChunk();
    // As the page's start does, before its first render.
    const load = chunk.loadWorkbench();
    render(<Root chunk={chunk} need="not-yet" />);
    await act(() => load);
    await settle();
    expect(shown()).toBe(true);
    cleanup();

    const guessed = await freshChunk();
    const view = render(<Root chunk={guessed} need="after-paint" />);
    await settle();
    expect(shown()).toBe(false);
    view.rerender(<Root chunk={guessed} need="now" />);
    await settle();
    expect(shown()).toBe(true);
  });
});

describe('the guess of the next start', () => {
  it('remembers whether the empty state was shown', async () => {
    const { emptyStateShownLastTime, rememberEmptyStateShown } = await freshChunk();
    expect(emptyStateShownLastTime()).toBe(false);
    rememberEmptyStateShown(true);
    expect(emptyStateShownLastTime()).toBe(true);
    rememberEmptyStateShown(false);
    expect(emptyStateShownLastTime()).toBe(false);
  });
});
