import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, type Page, test } from '@playwright/test';
import { build } from 'vite';
import { offlinePort } from '../playwright.config';
import { readTables } from './helpers/idb';
import { PreviewServer } from './helpers/preview';

// Builds the page twice through the real build: once as it is, once with a marker in the entry
// document standing for the next version.
async function buildPage(outDir: string, marker?: string): Promise<void> {
  await build({
    configFile: 'vite.config.ts',
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true },
    plugins: marker
      ? [{ name: 'next-version', transformIndexHtml: (html) => html.replace('</head>', `${marker}</head>`) }]
      : [],
  });
}

async function buildId(outDir: string): Promise<string> {
  const worker = await readFile(join(outDir, 'sw.js'), 'utf8');
  const id = /^const KESTO_BUILD = (\{.*\});$/m.exec(worker)?.[1];
  if (!id) throw new Error('sw.js carries no build id');
  return (JSON.parse(id) as { id: string }).id;
}

const cacheNames = (page: Page) => page.evaluate(() => caches.keys());
const keptCopiesAndWorkers = (page: Page) =>
  page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return {
      caches: await caches.keys(),
      installing: !!registration?.installing,
      waiting: !!registration?.waiting,
    };
  });
const nextMarker = '<meta name="kesto-version" content="next" />';
const isNext = (page: Page) => page.evaluate(() => !!document.querySelector('meta[name="kesto-version"]'));

test.describe('offline worker', () => {
  test.use({ serviceWorkers: 'allow' });

  let scratch = '';
  const server = new PreviewServer(offlinePort);

  test.beforeAll(async () => {
    test.setTimeout(120_000);
    scratch = await mkdtemp(join(tmpdir(), 'kesto-offline-'));
    await buildPage(join(scratch, 'first'));
    await buildPage(join(scratch, 'next'), nextMarker);
  });

  test.afterAll(async () => {
    await server.stop();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  test('the page opens and keeps its data with the server gone, and a new build takes over', async ({
    page,
  }) => {
    test.setTimeout(120_000);
    const first = join(scratch, 'first');
    const next = join(scratch, 'next');
    const [firstId, nextId] = [await buildId(first), await buildId(next)];
    expect(firstId).not.toBe(nextId);

    await server.start(first);
    await page.goto(server.origin);
    await expect(page.getByRole('button', { name: '新建对话' })).toBeVisible();
    // The worker takes the open page over once it has kept the build.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    const worker = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      return { script: registration.active?.scriptURL, scope: registration.scope };
    });
    expect(worker).toEqual({ script: `${server.origin}sw.js`, scope: server.origin });
    expect(await cacheNames(page)).toEqual([`kesto-page-${firstId}`]);

    await server.stop();
    await page.reload();
    await page.getByRole('button', { name: '新建对话' }).click();
    await expect(page.locator('.cm-content')).toBeVisible();
    await page.reload();
    await expect(page.locator('.conv-item')).toHaveCount(1);
    expect((await readTables(page, 'kesto-corpus', ['conversations'])).conversations).toHaveLength(1);
    expect(await isNext(page)).toBe(false);

    // The next start after a new build shows it at once, and its worker replaces the kept copy.
    await server.start(next);
    await page.reload();
    expect(await isNext(page)).toBe(true);
    // The workers' states too, so a new build's worker left waiting shows in the failure.
    await expect
      .poll(() => keptCopiesAndWorkers(page), { timeout: 30_000 })
      .toEqual({ caches: [`kesto-page-${nextId}`], installing: false, waiting: false });

    await server.stop();
    await page.reload();
    expect(await isNext(page)).toBe(true);
    await expect(page.locator('.conv-item')).toHaveCount(1);
  });
});

test('the manifest parses and names icons that exist, each with its content type', async ({ page }) => {
  await page.goto('/');
  const found = await page.evaluate(async () => {
    const link = document.querySelector<HTMLLinkElement>('link[rel="manifest"]');
    if (!link) return null;
    const response = await fetch(link.href);
    const manifest = (await response.json()) as {
      name: string;
      start_url: string;
      display: string;
      icons: { src: string; sizes: string; type: string }[];
    };
    const icons = [];
    for (const icon of manifest.icons) {
      const file = await fetch(new URL(icon.src, link.href));
      const blob = await file.blob();
      const bitmap = icon.type === 'image/svg+xml' ? null : await createImageBitmap(blob);
      icons.push({
        ...icon,
        status: file.status,
        contentType: file.headers.get('content-type'),
        drawn: bitmap ? `${bitmap.width}x${bitmap.height}` : 'any',
      });
    }
    return {
      contentType: response.headers.get('content-type'),
      name: manifest.name,
      startUrl: new URL(manifest.start_url, link.href).href,
      display: manifest.display,
      icons,
    };
  });
  expect(found).not.toBeNull();
  expect(found?.contentType).toBe('application/manifest+json');
  expect(found).toMatchObject({ name: '墨栈', startUrl: page.url(), display: 'standalone' });
  expect(found?.icons.map((icon) => icon.sizes)).toEqual(['192x192', '512x512', 'any']);
  for (const icon of found?.icons ?? []) {
    expect(icon, icon.src).toMatchObject({ status: 200, contentType: icon.type, drawn: icon.sizes });
  }
});
