import type { Page } from '@playwright/test';
import { harnessPort } from '../../playwright.config';

export const harnessUrl = `http://127.0.0.1:${harnessPort}/`;

/** Opens the harness on a fresh profile and waits until the workbench is reachable as window.kestoHarness. */
export async function openHarness(page: Page): Promise<void> {
  await page.goto(harnessUrl);
  await page.waitForFunction(() => document.getElementById('status')?.textContent === 'ready');
}
