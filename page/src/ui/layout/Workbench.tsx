import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useApp } from '../../app';
import { QuickPicker } from '../picker/QuickPicker';
import { PolishLayer } from '../polish/PolishLayer';
import { ExportFormatDialog } from '../settings/ExportFormatDialog';
import { SettingsDialog } from '../settings/SettingsDialog';
import { installPageShortcuts, raiseSearchRequest } from '../shortcuts';
import { TemplateFillLayer } from '../templates/TemplateFillDialog';
import { useFirstScreenMark } from './firstScreen';
import { NarrowLayout } from './NarrowLayout';
import { searchRequestDecisions } from './paneWidths';
import { NARROW_QUERY, useMediaQuery } from './useMediaQuery';
import { WideLayout } from './WideLayout';

// Shown only to a signed-in account, they ride in this chunk with the shared controls they use,
// instead of adding those controls to the start's own code.
export { EmptyStateAccount } from '../account/EmptyStateAccount';
export { LibraryCopyDialog } from '../account/LibraryCopyDialog';

/** The three panes (or one column with drawers), the page-wide shortcuts and the search request. */
export function Workbench() {
  const app = useApp();
  const { workbench } = app;
  const narrow = useMediaQuery(NARROW_QUERY);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [leftOpen, setLeftOpen] = useState(false);
  const [rightOpen, setRightOpen] = useState(false);
  const [exportOpen, setExportOpen] = useState(false);
  useFirstScreenMark();
  const narrowNow = useRef(narrow);
  narrowNow.current = narrow;
  const revealListForSearch = useRef<(() => void) | null>(null);

  // The pane that holds the search box shows first, drawn at once, so the box is focusable when
  // the request reaches the list pane.
  const beforeSearch = useRef(() => {});
  beforeSearch.current = () => {
    const s = workbench.getState();
    const d = searchRequestDecisions(narrowNow.current, s.settings.leftHidden, s.fullscreen);
    flushSync(() => {
      if (d.leaveFullscreen) workbench.toggleFullscreen();
      if (d.showLeftPane) void workbench.revealListPane();
      if (!narrowNow.current) revealListForSearch.current?.();
      if (d.openLeftDrawer) setLeftOpen(true);
    });
  };

  // The picker's own actions: each does what its button does.
  useEffect(
    () =>
      app.picker.setActionRunner((id) => {
        if (id === 'new-conversation') void workbench.createConversation();
        else if (id === 'settings') setSettingsOpen(true);
        else if (id === 'export') setExportOpen(true);
        else if (id === 'search') {
          beforeSearch.current();
          raiseSearchRequest();
        }
      }),
    [app, workbench],
  );

  // Installed in the layout phase: a shortcut pressed as soon as the workbench shows must not
  // fall into the moment before passive effects run.
  useLayoutEffect(() => {
    // `kesto --search TEXT` shows the box just as the search key does.
    const emptySearchSlot = app.remote.fill('showSearch', () => {
      beforeSearch.current();
      raiseSearchRequest();
    });
    const removeShortcuts = installPageShortcuts({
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
      // Drawn while the key is still being handled, so it shows in the frame the key lands in.
      openPicker: () => flushSync(() => app.openPicker()),
      beforeSearchRequest: () => beforeSearch.current(),
    });
    return () => {
      removeShortcuts();
      emptySearchSlot();
    };
  }, [app, workbench]);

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
        <WideLayout onOpenSettings={() => setSettingsOpen(true)} revealListForSearch={revealListForSearch} />
      )}
      <SettingsDialog open={settingsOpen} onClose={() => setSettingsOpen(false)} />
      <PolishLayer />
      <TemplateFillLayer />
      <QuickPicker />
      <ExportFormatDialog
        open={exportOpen}
        onClose={() => setExportOpen(false)}
        onJson={app.backup.exportJson}
        onMarkdown={app.backup.exportMarkdown}
      />
    </>
  );
}
