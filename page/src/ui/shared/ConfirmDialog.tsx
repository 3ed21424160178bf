import { type ReactNode, useEffect, useId, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Button } from './Button';
import { isTopmostModal, MODAL_ATTR, nextFrame, placeFirstFocus, restoreFocus, trapTarget } from './focus';
import { focusInnermostLayer, layerAttr, useEscapeLayer } from './layers';
import '../theme';
import './shared.css';

/** The fade-in and fade-out lengths of the confirm dialog. */
export const CONFIRM_ENTER_MS = 150;
export const CONFIRM_EXIT_MS = 160;

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  message?: ReactNode;
  /** "删除" unless given. */
  confirmLabel?: string;
  /** Danger-coloured confirm button; true unless given. */
  danger?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

/**
 * A small two-button alert. Enter confirms wherever focus is inside it,
 * Escape cancels; it fades in over 150 ms and out over 160 ms.
 */
export function ConfirmDialog(props: ConfirmDialogProps) {
  const { open } = props;
  const [shown, setShown] = useState(open);
  const [leaving, setLeaving] = useState(false);
  // The last props seen while open, so the fading box keeps its texts.
  const lastOpenProps = useRef(props);
  if (open) lastOpenProps.current = props;
  // Reopened while still fading out: a fresh box, with its own opener and first focus.
  const openings = useRef(0);
  const wasOpen = useRef(false);
  if (open && !wasOpen.current) openings.current++;
  wasOpen.current = open;

  useEffect(() => {
    if (open) {
      setShown(true);
      setLeaving(false);
      return;
    }
    setLeaving(true);
    const timer = setTimeout(() => {
      setShown(false);
      setLeaving(false);
    }, CONFIRM_EXIT_MS);
    return () => clearTimeout(timer);
  }, [open]);

  if (!shown && !open) return null;
  return <ConfirmBox key={openings.current} {...lastOpenProps.current} leaving={leaving || !open} />;
}

function ConfirmBox({
  title,
  message,
  confirmLabel = '删除',
  danger = true,
  onConfirm,
  onCancel,
  leaving,
}: ConfirmDialogProps & { leaving: boolean }) {
  const boxRef = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const messageId = useId();
  const [opener] = useState(() => (typeof document !== 'undefined' ? document.activeElement : null));
  const latest = useRef({ onConfirm, onCancel, leaving });
  latest.current = { onConfirm, onCancel, leaving };

  // Focus goes back to the opener or, when it is gone (the deleted item's own button), to the
  // drawer or dialog the confirmation was opened over.
  useLayoutEffect(() => {
    const box = boxRef.current;
    const cancel = nextFrame(() =>
      placeFirstFocus(box, (b) => b.querySelector<HTMLButtonElement>('button:not([disabled])')),
    );
    return () => {
      cancel();
      if (!restoreFocus(opener)) focusInnermostLayer(box);
    };
  }, [opener]);

  // Focus goes back as soon as the fade-out starts, not when the box is gone.
  useEffect(() => {
    if (leaving && !restoreFocus(opener)) focusInnermostLayer(boxRef.current);
  }, [leaving, opener]);

  useEscapeLayer(boxRef, leaving ? null : onCancel);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const box = boxRef.current;
      if (event.defaultPrevented || event.isComposing || latest.current.leaving) return;
      if (!box || !isTopmostModal(box)) return;
      if (event.key === 'Enter') {
        event.preventDefault();
        event.stopPropagation();
        latest.current.onConfirm();
      } else if (event.key === 'Tab') {
        event.preventDefault();
        event.stopPropagation();
        const buttons = Array.from(box.querySelectorAll<HTMLElement>('button:not([disabled])'));
        const active = document.activeElement;
        const target = trapTarget(buttons, active, event.shiftKey);
        if (target) target.focus();
        else {
          const i = buttons.indexOf(active as HTMLElement);
          buttons[i + (event.shiftKey ? -1 : 1)]?.focus();
        }
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  return createPortal(
    // biome-ignore lint/a11y/noStaticElementInteractions: a press on the backdrop is a pointer shortcut; Escape and the buttons cover the keyboard
    <div
      role="presentation"
      className={leaving ? 'k-overlay k-confirm-backdrop k-confirm--leaving' : 'k-overlay k-confirm-backdrop'}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !latest.current.leaving) onCancel();
      }}
    >
      <div
        ref={boxRef}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={message ? messageId : undefined}
        tabIndex={-1}
        className="k-confirm"
        {...{ [MODAL_ATTR]: leaving ? 'closing' : 'open' }}
        {...layerAttr(!leaving)}
      >
        <h2 id={titleId} className="k-confirm-title">
          {title}
        </h2>
        {message ? (
          <div id={messageId} className="k-confirm-message">
            {message}
          </div>
        ) : null}
        <div className="k-confirm-footer">
          <Button variant="subtle" size="sm" onClick={onCancel}>
            取消
          </Button>
          <Button
            variant="primary"
            size="sm"
            className={danger ? 'k-btn--danger-fill' : undefined}
            onClick={onConfirm}
          >
            {confirmLabel}
          </Button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
