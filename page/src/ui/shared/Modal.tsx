import { Maximize2, X } from 'lucide-react';
import {
  type CSSProperties,
  type ReactNode,
  type PointerEvent as ReactPointerEvent,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
} from 'react';
import { createPortal } from 'react-dom';
import { IconButton } from './Button';
import {
  AUTOFOCUS_SELECTOR,
  focusableWithin,
  isTopmostModal,
  MODAL_ATTR,
  nextFrame,
  placeFirstFocus,
  restoreFocus,
  trapTarget,
} from './focus';
import { focusInnermostLayer, layerAttr, useEscapeLayer } from './layers';
import '../theme';
import './shared.css';

export interface DialogRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Outside control of a dialog's place and size; the dialog only reports the rect it wants. */
export interface WindowFrame {
  rect: DialogRect;
  resizable: boolean;
  maximized: boolean;
  onRectChange: (rect: DialogRect) => void;
}

export interface ModalProps {
  open: boolean;
  title: ReactNode;
  /** Called by the close button, the backdrop and Escape. */
  onClose: () => void;
  children?: ReactNode;
  footer?: ReactNode;
  /** Greatest width in the default size, px. */
  width?: number;
  size?: 'default' | 'workspace';
  titleExtra?: ReactNode;
  headerActions?: ReactNode;
  noPadding?: boolean;
  draggable?: boolean;
  closeOnOverlay?: boolean;
  closeOnEsc?: boolean;
  closeDisabled?: boolean;
  windowFrame?: WindowFrame;
  initialFocusIndex?: number;
  onFocusIndexChange?: (index: number | null) => void;
  restoreFocusSelector?: string;
  className?: string;
}

/** Narrower windows never move a dialog. */
export const DIALOG_MOVE_MIN_WINDOW_WIDTH = 768;
/** How much of a moved dialog stays inside the window on the left, right and bottom. */
export const DIALOG_KEEP_VISIBLE = 48;
export const RESIZE_KEY_STEP = 16;

/**
 * Clamps a free dialog's offset from its centred place: the top never above
 * the window, at least 48 px inside on the left, right and bottom. `box` is
 * the dialog's untranslated left, top and width.
 */
export function clampDialogOffset(
  offset: { x: number; y: number },
  box: { left: number; top: number; width: number },
  win: { width: number; height: number },
): { x: number; y: number } {
  const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);
  return {
    x: clamp(
      offset.x,
      DIALOG_KEEP_VISIBLE - box.width - box.left,
      win.width - DIALOG_KEEP_VISIBLE - box.left,
    ),
    y: clamp(offset.y, -box.top, win.height - DIALOG_KEEP_VISIBLE - box.top),
  };
}

/** The rect an arrow key on the resize grip asks for, or null for other keys. */
export function rectForResizeKey(rect: DialogRect, key: string): DialogRect | null {
  switch (key) {
    case 'ArrowRight':
      return { ...rect, width: rect.width + RESIZE_KEY_STEP };
    case 'ArrowLeft':
      return { ...rect, width: rect.width - RESIZE_KEY_STEP };
    case 'ArrowDown':
      return { ...rect, height: rect.height + RESIZE_KEY_STEP };
    case 'ArrowUp':
      return { ...rect, height: rect.height - RESIZE_KEY_STEP };
    default:
      return null;
  }
}

function firstFocusTarget(dialog: HTMLElement, initialIndex: number | undefined): HTMLElement {
  const items = focusableWithin(dialog);
  if (initialIndex !== undefined && items[initialIndex]) return items[initialIndex];
  const marked = dialog.querySelector<HTMLElement>(AUTOFOCUS_SELECTOR);
  if (marked) {
    if (items.includes(marked)) return marked;
    const inner = focusableWithin(marked)[0];
    if (inner) return inner;
  }
  return items[0] ?? dialog;
}

/** A window over the page with a title bar, close button, body and optional footer. */
export function Modal(props: ModalProps) {
  const { open } = props;
  if (!open) return null;
  return <OpenModal {...props} />;
}

function OpenModal({
  title,
  onClose,
  children,
  footer,
  width = 560,
  size = 'default',
  titleExtra,
  headerActions,
  noPadding = false,
  draggable = false,
  closeOnOverlay = true,
  closeOnEsc = true,
  closeDisabled = false,
  windowFrame,
  initialFocusIndex,
  onFocusIndexChange,
  restoreFocusSelector,
  className,
}: ModalProps) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const titleId = useId();
  // Captured while rendering the opening, before anything inside can take focus.
  const [opener] = useState(() => (typeof document !== 'undefined' ? document.activeElement : null));
  const [offset, setOffset] = useState({ x: 0, y: 0 });
  const latest = useRef({ onFocusIndexChange, restoreFocusSelector });
  latest.current = { onFocusIndexChange, restoreFocusSelector };
  const initialIndex = useRef(initialFocusIndex);

  // First focus one frame after opening; focus back to the opener on closing, or, when the
  // opener is gone, to the drawer or dialog this one was opened over.
  useLayoutEffect(() => {
    const dialog = dialogRef.current;
    const cancel = nextFrame(() => placeFirstFocus(dialog, (d) => firstFocusTarget(d, initialIndex.current)));
    return () => {
      cancel();
      if (!restoreFocus(opener, latest.current.restoreFocusSelector)) focusInnermostLayer(dialog);
    };
  }, [opener]);

  // Even when it may not close, an open dialog keeps Escape from whatever lies beneath it.
  useEscapeLayer(dialogRef, closeOnEsc && !closeDisabled ? onClose : null);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const dialog = dialogRef.current;
      if (event.defaultPrevented || !dialog || !isTopmostModal(dialog)) return;
      if (event.key === 'Tab') {
        const items = focusableWithin(dialog);
        if (items.length === 0) {
          event.preventDefault();
          dialog.focus();
          return;
        }
        const target = trapTarget(items, document.activeElement, event.shiftKey);
        if (target) {
          event.preventDefault();
          target.focus();
        }
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  const onFocusIn = (event: React.FocusEvent<HTMLDivElement>) => {
    const report = latest.current.onFocusIndexChange;
    if (!report || !dialogRef.current) return;
    const index = focusableWithin(dialogRef.current).indexOf(event.target as HTMLElement);
    report(index >= 0 ? index : null);
  };

  const maximized = windowFrame?.maximized ?? false;
  const movable = draggable && !maximized;

  const startMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!movable || event.button !== 0) return;
    if ((event.target as Element).closest('button')) return;
    if (window.innerWidth < DIALOG_MOVE_MIN_WINDOW_WIDTH) return;
    const dialog = dialogRef.current;
    if (!dialog) return;
    event.preventDefault();
    const startX = event.clientX;
    const startY = event.clientY;
    const frame = windowFrame;
    const startRect = frame?.rect;
    const startOffset = offset;
    const box = dialog.getBoundingClientRect();
    const untranslated = { left: box.left - startOffset.x, top: box.top - startOffset.y, width: box.width };
    const onMove = (e: PointerEvent) => {
      const dx = e.clientX - startX;
      const dy = e.clientY - startY;
      if (frame && startRect) {
        frame.onRectChange({ ...startRect, x: startRect.x + dx, y: startRect.y + dy });
      } else {
        setOffset(
          clampDialogOffset({ x: startOffset.x + dx, y: startOffset.y + dy }, untranslated, {
            width: window.innerWidth,
            height: window.innerHeight,
          }),
        );
      }
    };
    const onUp = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onUp);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onUp);
  };

  const style: CSSProperties = {};
  if (windowFrame) {
    Object.assign(style, {
      left: windowFrame.rect.x,
      top: windowFrame.rect.y,
      width: windowFrame.rect.width,
      height: windowFrame.rect.height,
    });
  } else {
    if (size === 'default') style.maxWidth = width;
    if (offset.x || offset.y) style.transform = `translate(${offset.x}px, ${offset.y}px)`;
  }

  const classes = ['k-modal'];
  if (windowFrame) classes.push('k-modal--framed');
  else if (size === 'workspace') classes.push('k-modal--workspace');
  if (className) classes.push(className);

  return createPortal(
    // biome-ignore lint/a11y/noStaticElementInteractions: a press on the backdrop is a pointer shortcut; Escape and the buttons cover the keyboard
    <div
      role="presentation"
      className="k-overlay k-modal-backdrop"
      onMouseDown={(event) => {
        if (event.target !== event.currentTarget) return;
        if (closeOnOverlay && !closeDisabled) onClose();
      }}
    >
      <div
        ref={dialogRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className={classes.join(' ')}
        style={style}
        onFocus={onFocusIn}
        {...{ [MODAL_ATTR]: 'open' }}
        {...layerAttr(true)}
      >
        <div
          className={movable ? 'k-modal-header k-modal-header--movable' : 'k-modal-header'}
          onPointerDown={startMove}
        >
          <div className="k-modal-title-row">
            <h2 id={titleId} className="k-modal-title">
              {title}
            </h2>
            {titleExtra}
          </div>
          <div className="k-modal-actions">
            {headerActions}
            <IconButton label="关闭" icon={<X size={16} />} onClick={onClose} disabled={closeDisabled} />
          </div>
        </div>
        <div className={noPadding ? 'k-modal-body k-modal-body--bare' : 'k-modal-body'}>{children}</div>
        {footer ? <div className="k-modal-footer">{footer}</div> : null}
        {windowFrame?.resizable && !windowFrame.maximized ? <ResizeGrip frame={windowFrame} /> : null}
      </div>
    </div>,
    document.body,
  );
}

function ResizeGrip({ frame }: { frame: WindowFrame }) {
  const frameRef = useRef(frame);
  frameRef.current = frame;
  const drag = useRef<{ x: number; y: number; rect: DialogRect } | null>(null);

  return (
    <button
      type="button"
      className="k-modal-grip"
      aria-label="调整窗口大小"
      title="拖动或使用方向键调整窗口大小"
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        event.stopPropagation();
        event.currentTarget.setPointerCapture?.(event.pointerId);
        drag.current = { x: event.clientX, y: event.clientY, rect: frameRef.current.rect };
      }}
      onPointerMove={(event) => {
        const d = drag.current;
        if (!d) return;
        frameRef.current.onRectChange({
          ...d.rect,
          width: d.rect.width + (event.clientX - d.x),
          height: d.rect.height + (event.clientY - d.y),
        });
      }}
      onPointerUp={() => {
        drag.current = null;
      }}
      onPointerCancel={() => {
        drag.current = null;
      }}
      onKeyDown={(event) => {
        const next = rectForResizeKey(frameRef.current.rect, event.key);
        if (!next) return;
        event.preventDefault();
        event.stopPropagation();
        frameRef.current.onRectChange(next);
      }}
    >
      <Maximize2 size={12} style={{ transform: 'rotate(90deg)' }} aria-hidden="true" />
    </button>
  );
}
