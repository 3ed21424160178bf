// Held-key tracking must see every key before any other handler does, so it loads first.
import './ui/shortcuts';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppProvider, createApp } from './app';
import { registerOfflineWorker } from './host/offlineWorker';
import { installPendingWriteFlush } from './host/pendingWrites';
import './ui/theme';
import './ui/layout/layout.css';
import { RootView } from './ui/layout/RootView';
import { emptyStateShownLastTime, loadWorkbench } from './ui/layout/workbenchChunk';

const root = document.getElementById('root');
if (root) {
  const app = createApp();
  // The library is read and the workbench's code loads while React draws its first frame, not
  // after it: the first usable screen waits for both. Where the last start showed the empty
  // state, which needs none of that code, it is loaded only once the empty state is painted.
  app.start();
  if (!emptyStateShownLastTime()) {
    loadWorkbench().catch((error) => console.error('[workbench] interface failed to load', error));
  }
  createRoot(root).render(
    <StrictMode>
      <AppProvider app={app}>
        <RootView />
      </AppProvider>
    </StrictMode>,
  );
}

registerOfflineWorker();
installPendingWriteFlush();
