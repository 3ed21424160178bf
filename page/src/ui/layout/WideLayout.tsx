import { ChevronLeft, ChevronRight } from 'lucide-react';
import { type RefObject, useEffect, useRef, useState } from 'react';
import { useActions, useWorkbench } from '../../app';
import { ConversationListPane } from '../list/ConversationListPane';
import { layerAttr } from '../shared';
import { SidePanel } from '../side/SidePanel';
import { useFirstScreenPainted } from './firstScreen';
import { MiddlePane } from './MiddlePane';
import { dragLimits, LIST_MIN_PX, panePx, SIDE_MIN_PX, type Side } from './paneRoom';
import { dragWidth, paneWidths, widthsAfterDrag } from './paneWidths';
import { useFloatingPanes } from './useFloatingPanes';
import { usePaneFit } from './usePaneFit';

type Live = { left?: number; right?: number };

export interface WideLayoutProps {
  onOpenSettings: () => void;
  /**
   * Set by the layout to a call that brings the list pane into view for a search request when
   * the window has no room for it beside the middle pane (it then floats over the middle pane).
   */
  revealListForSearch?: RefObject<(() => void) | null>;
}

export function WideLayout({ onOpenSettings, revealListForSearch }: WideLayoutProps) {
  const workbench = useActions();
  const fullscreen = useWorkbench((s) => s.fullscreen);
  const leftHidden = useWorkbench((s) => s.settings.leftHidden);
  const rightHidden = useWorkbench((s) => s.settings.rightHidden);
  const stored = useWorkbench((s) => s.settings.panelWidths);
  const [live, setLive] = useState<Live>({});
  const [dragging, setDragging] = useState(false);
  // Widths animate only once the workbench has been painted: a pane that has no room in a small
  // window is simply not there, rather than seen closing as the workbench appears. Marked on the
  // element itself, so the first paint costs no second render of the panes.
  useEffect(() => {
    const frame = requestAnimationFrame(() => row.current?.setAttribute('data-settled', ''));
    return () => cancelAnimationFrame(frame);
  }, []);
  // The side panel comes in the frame after the first screen, which needs only the list and the composer.
  const sideShown = useFirstScreenPainted();
  const row = useRef<HTMLDivElement>(null);
  // Hiding a pane from its own button leaves focus on a control that turns inert; it moves to
  // the tab that brings the pane back instead of falling to the page.
  const focusTabOf = useRef<'left' | 'right' | null>(null);
  const hidePane = (side: 'left' | 'right') => {
    focusTabOf.current = side;
    drop();
    void workbench.updateSettings(side === 'left' ? { leftHidden: true } : { rightHidden: true });
  };
  const focusIfPending = (side: 'left' | 'right') => (tab: HTMLButtonElement | null) => {
    if (tab && focusTabOf.current === side) {
      focusTabOf.current = null;
      tab.focus();
    }
  };

  // A new stored width (after a drag or a reset) replaces whatever the last drag showed.
  // biome-ignore lint/correctness/useExhaustiveDependencies: the stored widths are the trigger
  useEffect(() => setLive({}), [stored]);

  const widths = paneWidths({ narrow: false, fullscreen, leftHidden, rightHidden, stored, live });
  const fit = usePaneFit(row, {
    left: widths.left,
    right: widths.right,
    leftShown: widths.leftShown,
    rightShown: widths.rightShown,
  });
  const { inline, open, floats, expand, closeFloat, drop, leftPane, rightPane } = useFloatingPanes({
    fit,
    fullscreen,
    leftHidden,
    rightHidden,
    leftShown: widths.leftShown,
    rightShown: widths.rightShown,
    live,
    focusTabNext: (side) => {
      focusTabOf.current = side;
    },
    revealListForSearch,
  });

  function startDrag(side: 'left' | 'right', event: React.MouseEvent) {
    event.preventDefault();
    setDragging(true);
    const previousSelect = document.body.style.userSelect;
    document.body.style.userSelect = 'none';
    let latest: Live = { ...live };
    const move = (e: MouseEvent) => {
      const box = row.current?.getBoundingClientRect();
      if (!box) return;
      const other = side === 'left' ? 'right' : 'left';
      const otherPx = inline[other] ? panePx(other, latest[other] ?? widths[other], box.width) : 0;
      const width = dragWidth(side, e.clientX, box, dragLimits(side, box.width, otherPx));
      if (width === undefined) return;
      latest = { ...latest, [side]: width };
      setLive(latest);
    };
    const up = () => {
      setDragging(false);
      document.body.style.userSelect = previousSelect;
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', up);
      if (!row.current) return;
      void workbench.updateSettings({ panelWidths: widthsAfterDrag(stored, latest) });
    };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', up);
  }

  // The floor is a min-width beside the percentage, so both animate together when a pane hides.
  const paneStyle = (side: Side, width: number) => ({
    width: open[side] ? `${width}%` : '0%',
    minWidth: open[side] ? `${side === 'left' ? LIST_MIN_PX : SIDE_MIN_PX}px` : '0px',
    transition: dragging ? 'none' : undefined,
  });
  const paneClass = (side: Side) => `side-pane side-pane-${side}${floats(side) ? ' side-pane-floating' : ''}`;

  // A hidden pane keeps its content (width 0, clipped) but is inert, so Tab never lands in it.
  return (
    <div className="wide-layout" ref={row}>
      <aside
        ref={leftPane}
        className={paneClass('left')}
        style={paneStyle('left', widths.left)}
        aria-hidden={!open.left}
        inert={!open.left}
        {...layerAttr(floats('left'))}
      >
        <ConversationListPane
          onOpenSettings={onOpenSettings}
          onHide={() => hidePane('left')}
          onAfterSelect={floats('left') ? closeFloat : undefined}
        />
      </aside>
      {inline.left && (
        // biome-ignore lint/a11y/noStaticElementInteractions: a mouse-only resize grip
        <div className="drag-handle" onMouseDown={(e) => startDrag('left', e)} />
      )}
      <main className="middle-column">
        <MiddlePane />
      </main>
      {inline.right && (
        // biome-ignore lint/a11y/noStaticElementInteractions: a mouse-only resize grip
        <div className="drag-handle" onMouseDown={(e) => startDrag('right', e)} />
      )}
      <aside
        ref={rightPane}
        className={paneClass('right')}
        style={paneStyle('right', widths.right)}
        aria-hidden={!open.right}
        inert={!open.right}
        {...layerAttr(floats('right'))}
      >
        {sideShown && <SidePanel onHide={() => hidePane('right')} />}
      </aside>
      {(floats('left') || floats('right')) && (
        // biome-ignore lint/a11y/noStaticElementInteractions: the backdrop only dismisses; Escape does the same
        // biome-ignore lint/a11y/useKeyWithClickEvents: Escape is handled for the floating pane
        <div className="pane-float-backdrop" onClick={closeFloat} />
      )}
      {!fullscreen && !open.left && (
        <button
          ref={focusIfPending('left')}
          type="button"
          className="expand-tab expand-tab-left"
          title="展开左栏"
          aria-label="展开左栏"
          onClick={() => expand('left')}
        >
          <ChevronRight size={14} />
        </button>
      )}
      {!fullscreen && !open.right && (
        <button
          ref={focusIfPending('right')}
          type="button"
          className="expand-tab expand-tab-right"
          title="展开右栏"
          aria-label="展开右栏"
          onClick={() => expand('right')}
        >
          <ChevronLeft size={14} />
        </button>
      )}
    </div>
  );
}
