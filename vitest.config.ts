import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [react()],
  define: {
    __KESTO_ACCOUNT_BASE_URL__: JSON.stringify('https://account.kesto.invalid'),
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./vitest.setup.ts'],
    include: ['page/src/**/*.test.{ts,tsx}', 'tools/**/*.test.mjs'],
    // The first render of a file pays for loading React and jsdom; on a busy two-core machine
    // that alone can pass the 5 s default.
    testTimeout: 30_000,
  },
});
