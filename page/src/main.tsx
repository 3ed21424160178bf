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

const root = document.getElementById('root');
if (root) {
  const app = createApp();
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
