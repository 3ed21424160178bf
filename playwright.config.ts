import { defineConfig } from '@playwright/test';

// Debian's Chromium only: nothing is ever downloaded. The background-networking flags keep
// Chromium from reaching for the closed network at every start.
export const chromiumLaunch = {
  executablePath: '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};

const port = Number(process.env.KESTO_E2E_PORT ?? 4319);
/**
 * The account service that browser tests start themselves; the page they test is built with
 * KESTO_ACCOUNT_BASE_URL=http://127.0.0.1:<this port> (scripts/test.sh).
 */
export const accountPort = Number(process.env.KESTO_E2E_ACCOUNT_PORT ?? 47832);
/** The harness (e2e/harness) exposes the workbench to tests that drive actions without the interface. */
export const harnessPort = port + 1;
/** The offline test starts and stops a server of its own on this port. */
export const offlinePort = port + 2;

export default defineConfig({
  testDir: 'e2e',
  testMatch: '**/*.e2e.ts',
  fullyParallel: false,
  workers: 1,
  retries: 0,
  timeout: 30_000,
  use: {
    baseURL: `http://127.0.0.1:${port}/`,
    browserName: 'chromium',
    launchOptions: chromiumLaunch,
    viewport: { width: 1280, height: 800 },
    locale: 'zh-CN',
    // The page's offline worker would answer requests in place of the server and of page.route;
    // only the test of the worker itself lets it run.
    serviceWorkers: 'block',
  },
  webServer: [
    {
      command: `npx vite preview --host 127.0.0.1 --port ${port} --strictPort --bypass-lock`,
      url: `http://127.0.0.1:${port}/`,
      reuseExistingServer: false,
      timeout: 30_000,
    },
    {
      command: `npx vite preview -c vite.harness.config.ts --port ${harnessPort} --strictPort --bypass-lock`,
      url: `http://127.0.0.1:${harnessPort}/`,
      reuseExistingServer: false,
      timeout: 30_000,
    },
  ],
});
