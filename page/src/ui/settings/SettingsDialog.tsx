import { Archive, DatabaseBackup, Keyboard, LayoutPanelLeft, Palette, Sparkles } from 'lucide-react';
import { type ReactNode, useEffect, useRef, useState } from 'react';
import { APP_VERSION } from '../../version';
import { Modal } from '../shared';
import { AiServiceSection } from './AiServiceSection';
import { AppearanceSection } from './AppearanceSection';
import { ArchivedSection } from './ArchivedSection';
import { BackupSection } from './BackupSection';
import { LayoutSection } from './LayoutSection';
import { ShortcutSection } from './ShortcutSection';
import './settings.css';

export type SettingsSectionKey = 'appearance' | 'layout' | 'shortcuts' | 'ai' | 'archived' | 'backup';

export const SETTINGS_SECTIONS: ReadonlyArray<{ key: SettingsSectionKey; label: string; icon: ReactNode }> = [
  { key: 'appearance', label: '编辑器外观', icon: <Palette size={15} /> },
  { key: 'layout', label: '布局', icon: <LayoutPanelLeft size={15} /> },
  { key: 'shortcuts', label: '快捷键', icon: <Keyboard size={15} /> },
  { key: 'ai', label: 'AI 服务', icon: <Sparkles size={15} /> },
  { key: 'archived', label: '已归档对话', icon: <Archive size={15} /> },
  { key: 'backup', label: '数据备份', icon: <DatabaseBackup size={15} /> },
];

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
}

/**
 * The settings window. It stays mounted with the workbench view while closed, so the section
 * last shown comes back on reopening; a new workbench view starts again at the first section.
 */
export function SettingsDialog({ open, onClose }: SettingsDialogProps) {
  const [section, setSection] = useState<SettingsSectionKey>('appearance');
  const [restoring, setRestoring] = useState(false);
  const currentItem = useRef<HTMLButtonElement>(null);

  // In a small window the navigation is a scrolling strip: reopening shows the current section.
  useEffect(() => {
    if (open) currentItem.current?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [open]);

  let body: ReactNode;
  switch (section) {
    case 'appearance':
      body = <AppearanceSection />;
      break;
    case 'layout':
      body = <LayoutSection />;
      break;
    case 'shortcuts':
      body = <ShortcutSection />;
      break;
    case 'ai':
      body = <AiServiceSection />;
      break;
    case 'archived':
      body = <ArchivedSection restoring={restoring} setRestoring={setRestoring} />;
      break;
    case 'backup':
      body = <BackupSection />;
      break;
  }

  return (
    <Modal
      open={open}
      onClose={onClose}
      title="设置"
      titleExtra={<span className="settings-version">v{APP_VERSION}</span>}
      width={780}
      noPadding
      draggable
      className="settings-dialog"
    >
      <div className="settings-body">
        <nav className="settings-nav" aria-label="设置分区">
          {SETTINGS_SECTIONS.map((s) => (
            <button
              key={s.key}
              ref={s.key === section ? currentItem : undefined}
              type="button"
              className={
                s.key === section ? 'settings-nav-item settings-nav-item--current' : 'settings-nav-item'
              }
              aria-current={s.key === section ? 'page' : undefined}
              onClick={() => setSection(s.key)}
            >
              {s.icon}
              <span>{s.label}</span>
            </button>
          ))}
        </nav>
        <div className="settings-content">{body}</div>
      </div>
    </Modal>
  );
}
