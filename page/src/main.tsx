// Held-key tracking must see every key before any other handler does, so it loads first.
import './ui/shortcuts';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './ui/theme';
import './ui/layout/layout.css';
import { RootView } from './ui/layout/RootView';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <RootView />
    </StrictMode>,
  );
}
