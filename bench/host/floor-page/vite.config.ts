import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// The start-up benchmark's floor page (see main.tsx); built by bench/run-host.sh, never shipped.
export default defineConfig({
  root: 'bench/host/floor-page',
  plugins: [react()],
  base: './',
  build: { outDir: '../../../build/bench-floor-page', emptyOutDir: true, chunkSizeWarningLimit: 4000 },
});
