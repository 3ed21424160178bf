import { Inbox, List } from 'lucide-react';
import { useEffect } from 'react';
import { useWorkbench } from '../../app';
import { ConversationListPane } from '../list/ConversationListPane';
import { SidePanel } from '../side/SidePanel';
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
  return (
    <div className={`drawer drawer-${side}${open ? ' drawer-open' : ''}`} aria-hidden={!open}>
      {/* biome-ignore lint/a11y/noStaticElementInteractions: the backdrop only dismisses; Escape does the same */}
      {/* biome-ignore lint/a11y/useKeyWithClickEvents: Escape is handled for the whole drawer */}
      <div className="drawer-backdrop" onClick={onClose} />
      <div className="drawer-panel">{children}</div>
    </div>
  );
}

export function NarrowLayout({
  leftOpen,
  rightOpen,
  setLeftOpen,
  setRightOpen,
  onOpenSettings,
}: NarrowLayoutProps) {
  const fullscreen = useWorkbench((s) => s.fullscreen);

  useEffect(() => {
    if (!leftOpen && !rightOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      setLeftOpen(false);
      setRightOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [leftOpen, rightOpen, setLeftOpen, setRightOpen]);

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
        <SidePanel />
      </Drawer>
    </div>
  );
}
