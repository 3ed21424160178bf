import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';
import { preloadChunk } from './page/plugins/preloadChunkPlugin.ts';
import { offlineWorker } from './page/worker/offlineWorkerPlugin.ts';

// The account service base URL is one build value shared by the page and the host's CSP.
export const accountBaseUrl = process.env.KESTO_ACCOUNT_BASE_URL ?? 'https://account.kesto.invalid';

export default defineConfig({
  root: 'page',
  plugins: [
    react(),
    // Most starts show the workbench: its code is fetched beside the entry's.
    preloadChunk('Workbench'),
    offlineWorker(fileURLToPath(new URL('./page/worker/sw.js', import.meta.url))),
  ],
  base: './',
  define: {
    __KESTO_ACCOUNT_BASE_URL__: JSON.stringify(accountBaseUrl),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 2000,
  },
});
