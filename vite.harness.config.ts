import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// A second build of the page's modules behind a bare entry, for browser tests and benchmarks
// that drive actions directly. It never ships: the production page is built from vite.config.ts.
export default defineConfig({
  root: 'e2e/harness',
  plugins: [react()],
  base: './',
  define: {
    __KESTO_ACCOUNT_BASE_URL__: JSON.stringify('https://account.kesto.invalid'),
  },
  build: {
    outDir: '../../build/harness',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4000,
  },
  preview: { host: '127.0.0.1' },
});
