import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useActions, useWorkbench } from '../../app';
import { ConversationListPane } from '../list/ConversationListPane';
import { SidePanel } from '../side/SidePanel';
import { useFirstScreenPainted } from './firstScreen';
import { MiddlePane } from './MiddlePane';
import { dragWidth, paneWidths, widthsAfterDrag } from './paneWidths';

type Live = { left?: number; right?: number };

export function WideLayout({ onOpenSettings }: { onOpenSettings: () => void }) {
  const workbench = useActions();
  const fullscreen = useWorkbench((s) => s.fullscreen);
  const leftHidden = useWorkbench((s) => s.settings.leftHidden);
  const rightHidden = useWorkbench((s) => s.settings.rightHidden);
  const stored = useWorkbench((s) => s.settings.panelWidths);
  const [live, setLive] = useState<Live>({});
  const [dragging, setDragging] = useState(false);
  // The side panel comes in the frame after the first screen, which needs only the list and the composer.
  const sideShown = useFirstScreenPainted();
  const row = useRef<HTMLDivElement>(null);
  // Hiding a pane from its own button leaves focus on a control that turns inert; it moves to
  // the tab that brings the pane back instead of falling to the page.
  const focusTabOf = useRef<'left' | 'right' | null>(null);
  const hidePane = (side: 'left' | 'right') => {
    focusTabOf.current = side;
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

  function startDrag(side: 'left' | 'right', event: React.MouseEvent) {
    event.preventDefault();
    setDragging(true);
    const previousSelect = document.body.style.userSelect;
    document.body.style.userSelect = 'none';
    let latest: Live = { ...live };
    const move = (e: MouseEvent) => {
      const box = row.current?.getBoundingClientRect();
      if (!box) return;
      const width = dragWidth(side, e.clientX, box);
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

  const paneStyle = (width: number) => ({
    width: `${width}%`,
    transition: dragging ? 'none' : 'width 200ms ease-out',
  });

  // A hidden pane keeps its content (width 0, clipped) but is inert, so Tab never lands in it.
  return (
    <div className="wide-layout" ref={row}>
      <aside
        className="side-pane side-pane-left"
        style={paneStyle(widths.left)}
        aria-hidden={!widths.leftShown}
        inert={!widths.leftShown}
      >
        <ConversationListPane onOpenSettings={onOpenSettings} onHide={() => hidePane('left')} />
      </aside>
      {widths.leftShown && (
        // biome-ignore lint/a11y/noStaticElementInteractions: a mouse-only resize grip
        <div className="drag-handle" onMouseDown={(e) => startDrag('left', e)} />
      )}
      <main className="middle-column">
        <MiddlePane />
      </main>
      {widths.rightShown && (
        // biome-ignore lint/a11y/noStaticElementInteractions: a mouse-only resize grip
        <div className="drag-handle" onMouseDown={(e) => startDrag('right', e)} />
      )}
      <aside
        className="side-pane side-pane-right"
        style={paneStyle(widths.right)}
        aria-hidden={!widths.rightShown}
        inert={!widths.rightShown}
      >
        {sideShown && <SidePanel onHide={() => hidePane('right')} />}
      </aside>
      {!fullscreen && leftHidden && (
        <button
          ref={focusIfPending('left')}
          type="button"
          className="expand-tab expand-tab-left"
          title="展开左栏"
          aria-label="展开左栏"
          onClick={() => void workbench.updateSettings({ leftHidden: false })}
        >
          <ChevronRight size={14} />
        </button>
      )}
      {!fullscreen && rightHidden && (
        <button
          ref={focusIfPending('right')}
          type="button"
          className="expand-tab expand-tab-right"
          title="展开右栏"
          aria-label="展开右栏"
          onClick={() => void workbench.updateSettings({ rightHidden: false })}
        >
          <ChevronLeft size={14} />
        </button>
      )}
    </div>
  );
}
