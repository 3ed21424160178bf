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
  },
});
