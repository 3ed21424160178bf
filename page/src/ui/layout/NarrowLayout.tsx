import { Inbox, List } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useWorkbench } from '../../app';
import { ConversationListPane } from '../list/ConversationListPane';
import { layerAttr, useEscapeLayer } from '../shared';
import { SidePanel } from '../side/SidePanel';
import { useFirstScreenPainted } from './firstScreen';
import { MiddlePane } from './MiddlePane';
import { ProductLogo } from './ProductLogo';

export interface NarrowLayoutProps {
  leftOpen: boolean;
  rightOpen: boolean;
  setLeftOpen: (open: boolean) => void;
  setRightOpen: (open: boolean) => void;
  onOpenSettings: () => void;
}

function Drawer({
  side,
  open,
  onClose,
  children,
}: {
  side: 'left' | 'right';
  open: boolean;
  onClose: () => void;
  children: React.ReactNode;
}) {
  const panel = useRef<HTMLDivElement>(null);
  // A dialog opened from the drawer takes Escape first; only the next press closes the drawer.
  useEscapeLayer(panel, open ? onClose : null);
  useFocusBackOnClose(panel, open);

  return (
    // A closed drawer is invisible, so nothing in it may be reached with Tab either.
    <div className={`drawer drawer-${side}${open ? ' drawer-open' : ''}`} aria-hidden={!open} inert={!open}>
      {/* biome-ignore lint/a11y/noStaticElementInteractions: the backdrop only dismisses; Escape does the same */}
      {/* biome-ignore lint/a11y/useKeyWithClickEvents: Escape is handled for the whole drawer */}
      <div className="drawer-backdrop" onClick={onClose} />
      <div ref={panel} className="drawer-panel" tabIndex={-1} {...layerAttr(open)}>
        {children}
      </div>
    </div>
  );
}

/** Focus left inside a drawer as it closes goes back to what had it when the drawer opened. */
function useFocusBackOnClose(panel: React.RefObject<HTMLElement | null>, open: boolean) {
  const opener = useRef<Element | null>(null);
  useEffect(() => {
    if (open) {
      opener.current = document.activeElement;
      return;
    }
    const previous = opener.current;
    opener.current = null;
    if (!panel.current?.contains(document.activeElement)) return;
    if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
    else (document.activeElement as HTMLElement | null)?.blur();
  }, [open, panel]);
}

export function NarrowLayout({
  leftOpen,
  rightOpen,
  setLeftOpen,
  setRightOpen,
  onOpenSettings,
}: NarrowLayoutProps) {
  const fullscreen = useWorkbench((s) => s.fullscreen);
  // The side panel comes in the frame after the first screen, which needs only the composer.
  const sideShown = useFirstScreenPainted();

  return (
    <div className="narrow-layout">
      {!fullscreen && (
        <header className="narrow-header">
          <ProductLogo compact />
          <span className="narrow-header-actions">
            <button type="button" title="对话列表" aria-label="对话列表" onClick={() => setLeftOpen(true)}>
              <List size={18} />
            </button>
            <button type="button" title="挂起草稿" aria-label="挂起草稿" onClick={() => setRightOpen(true)}>
              <Inbox size={18} />
            </button>
          </span>
        </header>
      )}
      <main className="middle-column">
        <MiddlePane />
      </main>
      <Drawer side="left" open={leftOpen} onClose={() => setLeftOpen(false)}>
        <ConversationListPane
          onOpenSettings={() => {
            setLeftOpen(false);
            onOpenSettings();
          }}
          onAfterSelect={() => setLeftOpen(false)}
        />
      </Drawer>
      <Drawer side="right" open={rightOpen} onClose={() => setRightOpen(false)}>
        {sideShown && <SidePanel />}
      </Drawer>
    </div>
  );
}
