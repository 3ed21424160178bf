import { type RefObject, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { focusInnermostLayer, layerAttr, useEscapeLayer } from '../shared';

/** Where a row menu opens: at the pointer, or below its button, right-aligned with it. */
export type MenuPlacement = { kind: 'pointer'; x: number; y: number } | { kind: 'button'; anchor: DOMRect };

/** Keeps a menu opened at the pointer at least this far inside the window. */
export const MENU_MARGIN = 8;
const BUTTON_GAP = 4;

/** The menu's top-left corner for its measured size in a window of the given size. */
export function menuPosition(
  placement: MenuPlacement,
  size: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number } {
  const want =
    placement.kind === 'pointer'
      ? { left: placement.x, top: placement.y }
      : { left: placement.anchor.right - size.width, top: placement.anchor.bottom + BUTTON_GAP };
  const clamp = (value: number, room: number) => Math.max(MENU_MARGIN, Math.min(value, room - MENU_MARGIN));
  return {
    left: clamp(want.left, view.width - size.width),
    top: clamp(want.top, view.height - size.height),
  };
}

export interface RowMenuItem {
  label: string;
  icon: React.ReactNode;
  danger?: boolean;
  onChoose: () => void;
}

export interface RowMenuProps {
  placement: MenuPlacement;
  items: RowMenuItem[];
  onClose: () => void;
  /** The button that opened the menu: a press on it toggles rather than closing from outside. */
  trigger?: RefObject<HTMLElement | null>;
}

/** A row's action menu, drawn above the page; closes on an outside press, Escape, resizing or scrolling. */
export function RowMenu({ placement, items, onClose, trigger }: RowMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const close = useRef(onClose);
  close.current = onClose;
  // The menu is the innermost layer while open: Escape closes it and not the drawer it was opened in.
  useEscapeLayer(ref, onClose);

  useLayoutEffect(() => {
    const menu = ref.current;
    if (!menu) return;
    const box = menu.getBoundingClientRect();
    setPosition(
      menuPosition(
        placement,
        { width: box.width, height: box.height },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [placement]);

  useEffect(() => {
    const menu = ref.current;
    menu?.querySelector<HTMLElement>('[role="menuitem"]')?.focus({ preventScroll: true });
    const inside = (target: EventTarget | null) =>
      target instanceof Node && (ref.current?.contains(target) || trigger?.current?.contains(target));
    const onPress = (event: MouseEvent) => {
      if (!inside(event.target)) close.current();
    };
    const onScroll = (event: Event) => {
      // The menu's own overflow scrolling is not a reason to close it.
      if (!(event.target instanceof Node && ref.current?.contains(event.target))) close.current();
    };
    const onResize = () => close.current();
    document.addEventListener('mousedown', onPress, true);
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', onResize);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', onResize);
      // Focus that went with the menu goes back to its button (or the drawer holding the row).
      const active = document.activeElement;
      if (active && active !== document.body && !menu?.contains(active)) return;
      const button = trigger?.current;
      if (button?.isConnected) button.focus({ preventScroll: true });
      else focusInnermostLayer(menu);
    };
  }, [trigger]);

  return createPortal(
    <div
      ref={ref}
      role="menu"
      {...layerAttr(true)}
      className="row-menu"
      style={{
        left: position?.left ?? 0,
        top: position?.top ?? 0,
        visibility: position ? 'visible' : 'hidden',
      }}
      onContextMenu={(event) => event.preventDefault()}
      onKeyDown={(event) => {
        if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
        event.preventDefault();
        const entries = Array.from(ref.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);
        const at = entries.indexOf(document.activeElement as HTMLElement);
        const step = event.key === 'ArrowDown' ? 1 : -1;
        entries[(at + step + entries.length) % entries.length]?.focus();
      }}
    >
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className={item.danger ? 'row-menu-item row-menu-item--danger' : 'row-menu-item'}
          onClick={() => {
            close.current();
            item.onChoose();
          }}
        >
          {item.icon}
          <span>{item.label}</span>
        </button>
      ))}
    </div>,
    document.body,
  );
}
