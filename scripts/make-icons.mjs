// Draws the raster icons from the logo (page/public/favicon.svg) with Debian's Chromium. The
// outputs are committed, so a build needs no rasteriser; run this again after changing the logo:
//   node scripts/make-icons.mjs
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../bench/lib/server.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const logo = (await readFile(join(root, 'page/public/favicon.svg'), 'utf8')).trim();

// The web icons fill their square; the desktop icon keeps a margin of 1/16 on every side, as
// icons in a launcher grid do.
const desktopLogo = logo.replace('viewBox="0 0 64 64"', 'viewBox="-4 -4 72 72"');
if (desktopLogo === logo)
  throw new Error('favicon.svg no longer has the 64 × 64 view box this script expects');

const targets = [
  { svg: logo, size: 192, file: 'page/public/icon-192.png' },
  { svg: logo, size: 512, file: 'page/public/icon-512.png' },
  ...[16, 24, 32, 48, 64, 128, 256, 512].map((size) => ({
    svg: desktopLogo,
    size,
    file: `packaging/linux/icons/${size}x${size}/com.kesto.corpus.png`,
  })),
];

const browser = await launchBrowser();
try {
  for (const { svg, size, file } of targets) {
    const page = await browser.newPage({ viewport: { width: size, height: size }, deviceScaleFactor: 1 });
    const sized = svg.replace('<svg ', `<svg width="${size}" height="${size}" `);
    await page.setContent(`<body style="margin:0;background:transparent">${sized}</body>`);
    const png = await page.screenshot({
      omitBackground: true,
      clip: { x: 0, y: 0, width: size, height: size },
    });
    await mkdir(dirname(join(root, file)), { recursive: true });
    await writeFile(join(root, file), png);
    await page.close();
    console.log(`${file} (${png.length} bytes)`);
  }
  await writeFile(join(root, 'packaging/linux/icons/com.kesto.corpus.svg'), `${desktopLogo}\n`);
} finally {
  await browser.close();
}
