import { useEffect, useState } from 'react';
import { useApp } from '../../app';
import { PolishLayer } from '../polish/PolishLayer';
import { SettingsDialog } from '../settings/SettingsDialog';
import { installPageShortcuts, SEARCH_REQUEST_EVENT } from '../shortcuts';
import { useFirstScreenMark } from './firstScreen';
import { NarrowLayout } from './NarrowLayout';
import { searchRequestDecisions } from './paneWidths';
import { NARROW_QUERY, useMediaQuery } from './useMediaQuery';
import { WideLayout } from './WideLayout';

/** The three panes (or one column with drawers), the page-wide shortcuts and the search request. */
export function Workbench() {
  const app = useApp();
  const { workbench } = app;
  const narrow = useMediaQuery(NARROW_QUERY);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [leftOpen, setLeftOpen] = useState(false);
  const [rightOpen, setRightOpen] = useState(false);
  useFirstScreenMark();

  useEffect(
    () =>
      installPageShortcuts({
        getContext: () => {
          const s = workbench.getState();
          return {
            shortcuts: s.settings,
            fullscreen: s.fullscreen,
            draft: s.draft,
            activeId: s.activeId,
            aiKeyVerified: s.settings.aiKeyVerified,
          };
        },
        toggleFullscreen: () => workbench.toggleFullscreen(),
        sendMessage: () => void workbench.sendMessage(),
        parkDraft: () => void workbench.parkDraft(),
        startAiPolish: () => app.polish.startAiPolish(),
        showToast: (message, type) => workbench.showToast(message, type),
      }),
    [app, workbench],
  );

  useEffect(() => {
    const onSearch = () => {
      const s = workbench.getState();
      const d = searchRequestDecisions(narrow, s.settings.leftHidden, s.fullscreen);
      if (d.leaveFullscreen) workbench.toggleFullscreen();
      if (d.showLeftPane) void workbench.updateSettings({ leftHidden: false });
      if (d.openLeftDrawer) setLeftOpen(true);
    };
    window.addEventListener(SEARCH_REQUEST_EVENT, onSearch);
    return () => window.removeEventListener(SEARCH_REQUEST_EVENT, onSearch);
  }, [narrow, workbench]);

  return (
    <>
      {narrow ? (
        <NarrowLayout
          leftOpen={leftOpen}
          rightOpen={rightOpen}
          setLeftOpen={setLeftOpen}
          setRightOpen={setRightOpen}
          onOpenSettings={() => setSettingsOpen(true)}
        />
      ) : (
        <WideLayout onOpenSettings={() => setSettingsOpen(true)} />
      )}
      <SettingsDialog open={settingsOpen} onClose={() => setSettingsOpen(false)} />
      <PolishLayer />
    </>
  );
}
