import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { clampDialogOffset, Modal, type ModalProps, rectForResizeKey } from './Modal';

afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
});

const frame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
const pressEscape = () => fireEvent.keyDown(document.activeElement ?? window, { key: 'Escape' });
const tab = (shiftKey = false) =>
  fireEvent.keyDown(document.activeElement ?? window, { key: 'Tab', shiftKey });

function Dialog(props: Partial<ModalProps>) {
  return (
    <Modal open title="标题" onClose={() => {}} {...props}>
      {props.children ?? (
        <>
          <input aria-label="one" />
          <button type="button">two</button>
          <button type="button" disabled>
            off
          </button>
        </>
      )}
    </Modal>
  );
}

function Owner({ keepOpener }: { keepOpener: boolean }) {
  const [open, setOpen] = useState(false);
  const [opener, setOpener] = useState(true);
  return (
    <>
      {opener ? (
        <button type="button" onClick={() => setOpen(true)}>
          opener
        </button>
      ) : null}
      <button type="button" id="fallback">
        fallback
      </button>
      <Modal
        open={open}
        title="t"
        restoreFocusSelector="#fallback"
        onClose={() => {
          if (!keepOpener) setOpener(false);
          setOpen(false);
        }}
      />
    </>
  );
}

describe('Modal', () => {
  it('exists only while open', () => {
    const { rerender } = render(<Dialog open={false} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    rerender(<Dialog open />);
    expect(screen.getByRole('dialog', { name: '标题' })).toBeTruthy();
  });

  it('closes only the topmost of two dialogs on Escape', () => {
    const lower = vi.fn();
    const upper = vi.fn();
    render(
      <>
        <Dialog title="下" onClose={lower} />
        <Dialog title="上" onClose={upper} />
      </>,
    );
    const event = pressEscape();
    expect(upper).toHaveBeenCalledTimes(1);
    expect(lower).not.toHaveBeenCalled();
    expect(event).toBe(false); // default prevented
  });

  it.each([
    [{ closeOnEsc: false }, 0],
    [{ closeDisabled: true }, 0],
    [{}, 1],
  ])('Escape with %j closes %i times', (settings, times) => {
    const onClose = vi.fn();
    render(<Dialog onClose={onClose} {...settings} />);
    pressEscape();
    expect(onClose).toHaveBeenCalledTimes(times);
  });

  it('closes on a backdrop press but not a press inside, and honours closeOnOverlay', () => {
    const onClose = vi.fn();
    const { rerender } = render(<Dialog onClose={onClose} />);
    const dialog = screen.getByRole('dialog');
    fireEvent.mouseDown(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(dialog.parentElement as HTMLElement);
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(<Dialog onClose={onClose} closeOnOverlay={false} />);
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement as HTMLElement);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('disables the close button while closeDisabled', () => {
    render(<Dialog closeDisabled />);
    expect((screen.getByRole('button', { name: '关闭' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('focuses the first focusable element a frame after opening, and keeps Tab inside', async () => {
    render(<Dialog />);
    await frame();
    const one = screen.getByLabelText('one');
    const close = screen.getByRole('button', { name: '关闭' });
    // The close button in the title bar comes first in page order.
    expect(document.activeElement).toBe(close);
    const two = screen.getByRole('button', { name: 'two' });
    two.focus();
    tab();
    expect(document.activeElement).toBe(close);
    tab(true);
    expect(document.activeElement).toBe(two);
    one.focus();
    tab();
    expect(document.activeElement).toBe(one); // the normal order moves on; jsdom itself does not
  });

  it('leaves focus the user already put inside before the first focus runs', async () => {
    render(
      <Dialog initialFocusIndex={1}>
        <input aria-label="title" data-autofocus="" />
        <textarea aria-label="body" />
      </Dialog>,
    );
    // Clicked into the body (caret at its end) in the frame between opening and the first focus.
    const body = screen.getByLabelText('body') as HTMLTextAreaElement;
    act(() => body.focus());
    await frame();
    await frame();
    expect(document.activeElement).toBe(body);

    // Focus on the dialog itself, as a click on its background leaves it, is not a choice made inside.
    cleanup();
    render(<Dialog />);
    act(() => screen.getByRole('dialog').focus());
    await frame();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '关闭' }));
  });

  it('prefers initialFocusIndex, then the autofocus mark', async () => {
    const { unmount } = render(<Dialog initialFocusIndex={2} />);
    await frame();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'two' }));
    unmount();
    render(
      <Dialog initialFocusIndex={9}>
        <button type="button">a</button>
        <div data-autofocus="">
          <span>x</span>
          <textarea aria-label="note" />
        </div>
      </Dialog>,
    );
    await frame();
    expect(document.activeElement).toBe(screen.getByLabelText('note'));
  });

  it('focuses the dialog itself when nothing inside can take focus on Tab', () => {
    render(
      <Modal open title="t" onClose={() => {}} closeDisabled>
        <p>text</p>
      </Modal>,
    );
    tab();
    expect(document.activeElement).toBe(screen.getByRole('dialog'));
  });

  it('reports the index of the focused element', () => {
    const onFocusIndexChange = vi.fn();
    render(<Dialog onFocusIndexChange={onFocusIndexChange} />);
    fireEvent.focus(screen.getByRole('button', { name: 'two' }));
    fireEvent.focus(screen.getByRole('heading'));
    expect(onFocusIndexChange.mock.calls).toEqual([[2], [null]]);
  });

  it('returns focus to the opener, or to restoreFocusSelector when the opener is gone', () => {
    const { unmount } = render(<Owner keepOpener />);
    const opener = screen.getByRole('button', { name: 'opener' });
    opener.focus();
    fireEvent.click(opener);
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(document.activeElement).toBe(opener);
    unmount();

    render(<Owner keepOpener={false} />);
    const opener2 = screen.getByRole('button', { name: 'opener' });
    opener2.focus();
    fireEvent.click(opener2);
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(document.activeElement).toBe(document.getElementById('fallback'));
  });
});

describe('moving', () => {
  const box = { left: 300, top: 200, width: 400 };
  const win = { width: 1000, height: 800 };

  it.each([
    ['towards the top stops at the window top', { x: 0, y: -500 }, { x: 0, y: -200 }],
    ['towards the left keeps 48 px visible', { x: -2000, y: 0 }, { x: -652, y: 0 }],
    ['towards the right keeps 48 px visible', { x: 2000, y: 0 }, { x: 652, y: 0 }],
    ['towards the bottom keeps 48 px visible', { x: 0, y: 2000 }, { x: 0, y: 552 }],
    ['inside the limits is unchanged', { x: 10, y: 20 }, { x: 10, y: 20 }],
  ])('%s', (_name, offset, expected) => {
    expect(clampDialogOffset(offset, box, win)).toEqual(expected);
  });

  function drag(handle: HTMLElement, dx: number, dy: number) {
    fireEvent.pointerDown(handle, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(window, { clientX: 100 + dx, clientY: 100 + dy });
    fireEvent.pointerUp(window);
  }

  it('moves by the title bar in a wide window, not in a narrow one', () => {
    const width = window.innerWidth;
    try {
      window.innerWidth = 1200;
      render(<Dialog draggable />);
      const dialog = screen.getByRole('dialog');
      // Centred at (300, 200) before any move; the drawn box follows the translation.
      vi.spyOn(dialog, 'getBoundingClientRect').mockImplementation(() => {
        const [, x = '0', y = '0'] =
          /translate\((-?[\d.]+)px, (-?[\d.]+)px\)/.exec(dialog.style.transform) ?? [];
        return new DOMRect(300 + Number(x), 200 + Number(y), 400, 300);
      });
      drag(screen.getByRole('heading'), 30, 40);
      expect(dialog.style.transform).toBe('translate(30px, 40px)');
      // The clamps apply against the untranslated place: 48 px must stay inside on the right.
      drag(screen.getByRole('heading'), 5000, 0);
      expect(dialog.style.transform).toBe('translate(852px, 40px)');
      drag(screen.getByRole('heading'), -822, 0);
      expect(dialog.style.transform).toBe('translate(30px, 40px)');
      // A press on a title-bar button never starts a move.
      drag(screen.getByRole('button', { name: '关闭' }), 100, 0);
      expect(dialog.style.transform).toBe('translate(30px, 40px)');
      window.innerWidth = 700;
      drag(screen.getByRole('heading'), 30, 40);
      expect(dialog.style.transform).toBe('translate(30px, 40px)');
    } finally {
      window.innerWidth = width;
    }
  });

  it('reports a moved rect through the window frame and never moves a maximised one', () => {
    const onRectChange = vi.fn();
    const rect = { x: 10, y: 20, width: 600, height: 400 };
    const width = window.innerWidth;
    try {
      window.innerWidth = 1200;
      const { rerender } = render(
        <Dialog draggable windowFrame={{ rect, resizable: true, maximized: false, onRectChange }} />,
      );
      const dialog = screen.getByRole('dialog');
      expect([dialog.style.left, dialog.style.top, dialog.style.width, dialog.style.height]).toEqual([
        '10px',
        '20px',
        '600px',
        '400px',
      ]);
      drag(screen.getByRole('heading'), 5, -7);
      expect(onRectChange).toHaveBeenLastCalledWith({ x: 15, y: 13, width: 600, height: 400 });
      rerender(<Dialog draggable windowFrame={{ rect, resizable: true, maximized: true, onRectChange }} />);
      drag(screen.getByRole('heading'), 50, 50);
      expect(onRectChange).toHaveBeenCalledTimes(1);
      expect(screen.queryByRole('button', { name: '调整窗口大小' })).toBeNull();
    } finally {
      window.innerWidth = width;
    }
  });
});

describe('resize grip', () => {
  it.each([
    ['ArrowRight', { width: 616, height: 400 }],
    ['ArrowLeft', { width: 584, height: 400 }],
    ['ArrowDown', { width: 600, height: 416 }],
    ['ArrowUp', { width: 600, height: 384 }],
  ])('%s reports the rect changed by 16 px', (key, size) => {
    const onRectChange = vi.fn();
    const rect = { x: 0, y: 0, width: 600, height: 400 };
    render(<Dialog windowFrame={{ rect, resizable: true, maximized: false, onRectChange }} />);
    const grip = screen.getByRole('button', { name: '调整窗口大小' });
    expect(grip.getAttribute('title')).toBe('拖动或使用方向键调整窗口大小');
    const notPrevented = fireEvent.keyDown(grip, { key });
    expect(notPrevented).toBe(false);
    expect(onRectChange).toHaveBeenCalledWith({ x: 0, y: 0, ...size });
  });

  it('grows the rect by the pointer travel', () => {
    const onRectChange = vi.fn();
    const rect = { x: 0, y: 0, width: 600, height: 400 };
    render(<Dialog windowFrame={{ rect, resizable: true, maximized: false, onRectChange }} />);
    const grip = screen.getByRole('button', { name: '调整窗口大小' });
    fireEvent.pointerDown(grip, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(grip, { clientX: 40, clientY: 5 });
    fireEvent.pointerUp(grip);
    fireEvent.pointerMove(grip, { clientX: 90, clientY: 90 });
    expect(onRectChange.mock.calls).toEqual([[{ x: 0, y: 0, width: 630, height: 395 }]]);
    expect(rectForResizeKey(rect, 'Enter')).toBeNull();
  });
});
