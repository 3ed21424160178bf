import { expect, type Page, test } from '@playwright/test';
import { readTables } from './helpers/idb';

type StoredConversation = { title: string; aboveLine: boolean; order: number; archived?: boolean };

const titleButton = (page: Page, title: string) =>
  page.locator('.conv-title', { hasText: new RegExp(`^${title}$`) });
const row = (page: Page, title: string) => page.locator('.conv-item', { has: titleButton(page, title) });

/** The list as drawn: titles, "|" for the focus line, "_" for an empty drop area. */
function drawnZones(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    Array.from(document.querySelector('.conv-zones')?.children ?? [], (n) =>
      n.tagName === 'HR' ? '|' : (n.querySelector('.conv-title')?.textContent ?? '_'),
    ),
  );
}

/** The stored zones: listed titles above the line, "|", titles below, each by order. */
async function storedZones(page: Page): Promise<string[]> {
  const { conversations } = await readTables(page, 'kesto-corpus', ['conversations']);
  const listed = (conversations as StoredConversation[]).filter((c) => !c.archived);
  const zone = (above: boolean) =>
    listed
      .filter((c) => c.aboveLine === above)
      .sort((a, b) => a.order - b.order)
      .map((c) => c.title);
  return [...zone(true), '|', ...zone(false)];
}

async function chooseFromMenu(page: Page, title: string, item: string) {
  await row(page, title).hover();
  await row(page, title).getByRole('button', { name: '更多操作' }).click();
  await page.getByRole('menuitem', { name: item }).click();
  await expect(page.getByRole('menu')).toHaveCount(0);
}

/** Presses on a row, moves past the 5 px threshold, then onto the target's centre, and lets go. */
async function drag(page: Page, from: string, targetSelector: string) {
  const start = await row(page, from).locator('.conv-row').boundingBox();
  const target = await page.locator(targetSelector).boundingBox();
  if (!start || !target) throw new Error('nothing to drag');
  const x = start.x + start.width / 2;
  const y = start.y + start.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y + 8, { steps: 4 });
  await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 12 });
  await page.mouse.up();
}

async function send(page: Page, text: string) {
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
  await page.keyboard.down('ControlRight');
  await page.keyboard.press('Enter');
  await page.keyboard.up('ControlRight');
  // The sent text shows in the message area once the send has finished and the editor is reset.
  await expect(page.locator('.message-scroller')).toContainText(text);
  await expect(page.locator('.cm-content')).toBeFocused();
}

test.beforeEach(async ({ context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
});

test('three conversations across the focus line, renamed, moved, archived, and found by the search', async ({
  page,
}, info) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await page.getByRole('button', { name: '新建', exact: true }).click();
  await page.getByRole('button', { name: '新建', exact: true }).click();
  await expect(page.locator('.conv-item')).toHaveCount(3);

  // Renaming keeps the title without its surrounding blanks.
  const names = ['甲', '乙', '丙'];
  for (const [i, name] of names.entries()) {
    await page.locator('.conv-title').nth(i).dblclick();
    await page.keyboard.type(`  ${name}  `);
    await page.keyboard.press('Enter');
    await expect(titleButton(page, name)).toBeVisible();
  }
  expect(await storedZones(page)).toEqual(['甲', '乙', '丙', '|']);
  expect(await drawnZones(page)).toEqual(['甲', '乙', '丙', '|', '_']);

  // Dragged onto the empty area below the line.
  await drag(page, '甲', '.zone-empty[data-zone="below"]');
  await expect.poll(() => drawnZones(page)).toEqual(['乙', '丙', '|', '甲']);
  await expect.poll(() => storedZones(page)).toEqual(['乙', '丙', '|', '甲']);

  // Down across the line, then back up across it with the menu.
  await chooseFromMenu(page, '丙', '下移');
  await expect.poll(() => drawnZones(page)).toEqual(['乙', '|', '丙', '甲']);
  await chooseFromMenu(page, '丙', '上移');
  await expect.poll(() => drawnZones(page)).toEqual(['乙', '丙', '|', '甲']);
  await expect.poll(() => storedZones(page)).toEqual(['乙', '丙', '|', '甲']);

  // A drag onto a row below the line puts it there.
  await drag(page, '乙', '.conv-item:has(.conv-title:text-is("甲"))');
  await expect.poll(() => storedZones(page)).toEqual(['丙', '|', '甲', '乙']);

  // A colour from the picker under the row.
  await chooseFromMenu(page, '甲', '颜色…');
  await page.screenshot({ path: info.outputPath('list-colours.png') });
  await row(page, '甲').getByRole('button', { name: '绿' }).click();
  await expect(row(page, '甲').locator('.conv-colors')).toHaveCount(0);
  await expect
    .poll(async () => {
      const { conversations } = await readTables(page, 'kesto-corpus', ['conversations']);
      return (conversations as { title: string; color: string }[]).find((c) => c.title === '甲')?.color;
    })
    .toBe('green');

  await page.locator('.conv-title').first().hover();
  await page.screenshot({ path: info.outputPath('list-zones.png') });
  await row(page, '甲').getByRole('button', { name: '更多操作' }).click();
  await page.screenshot({ path: info.outputPath('list-menu.png') });
  await page.keyboard.press('Escape');
  await expect(page.getByRole('menu')).toHaveCount(0);

  await chooseFromMenu(page, '乙', '归档');
  await expect(page.locator('.toast', { hasText: '已归档，可在设置中恢复' })).toBeVisible();
  await expect(titleButton(page, '乙')).toHaveCount(0);
  const { conversations } = await readTables(page, 'kesto-corpus', ['conversations']);
  expect((conversations as StoredConversation[]).find((c) => c.title === '乙')?.archived).toBe(true);

  // A message sent in 丙 is found from 甲.
  await titleButton(page, '丙').click();
  await send(page, '请检查 Needle-42 的解析');
  await titleButton(page, '甲').click();
  await expect(row(page, '甲').locator('.conv-row--active')).toHaveCount(1);
  await send(page, '另一条消息');

  await page.keyboard.press('Control+f');
  const field = page.getByRole('textbox', { name: '搜索全部对话' });
  await expect(field).toBeFocused();
  await page.keyboard.type('needle-42');
  const hit = page.locator('.search-hit', { hasText: 'Needle-42' });
  await expect(hit).toHaveCount(1);
  await expect(hit.locator('.search-hit-tag')).toHaveText('消息');
  await expect(hit.locator('.search-hit-title')).toHaveText('丙');
  await expect(hit.locator('mark')).toHaveText('Needle-42');
  await page.screenshot({ path: info.outputPath('list-search.png') });
  await hit.click();

  const scroller = page.locator('.message-scroller');
  await expect(scroller).toContainText('请检查 Needle-42 的解析');
  await expect(scroller).not.toContainText('另一条消息');
  // The card view marks the words it was found by.
  if ((await scroller.locator('.msg-list').count()) > 0) {
    await expect(scroller.locator('mark', { hasText: 'Needle-42' })).toBeVisible();
  }
  // The results stay until the search is closed; then the list shows 丙 as the active one.
  await expect(hit).toBeVisible();
  await page.getByRole('button', { name: '关闭搜索' }).click();
  await expect(row(page, '丙').locator('.conv-row--active')).toHaveCount(1);

  await page.getByRole('button', { name: '搜索', exact: true }).click();
  await page.keyboard.type('没有这样的内容');
  await expect(page.getByText('无匹配结果')).toBeVisible();
});

test('in the narrow layout Ctrl+F opens the drawer with the search, and a hit closes it', async ({
  page,
}, info) => {
  await page.setViewportSize({ width: 600, height: 800 });
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await send(page, '窄屏里的 Needle-7');
  await page.getByRole('button', { name: '对话列表' }).click();
  await page.getByRole('button', { name: '新建', exact: true }).click();
  await expect(page.locator('.drawer-left .conv-item')).toHaveCount(2);
  await page.locator('.drawer-left .drawer-backdrop').click({ position: { x: 560, y: 400 } });
  await expect(page.locator('.drawer-left.drawer-open')).toHaveCount(0);
  await expect(page.locator('.message-scroller')).not.toContainText('Needle-7');

  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+f');
  await expect(page.locator('.drawer-left.drawer-open')).toBeVisible();
  await expect(page.getByRole('textbox', { name: '搜索全部对话' })).toBeFocused();
  await page.keyboard.type('needle-7');
  await expect(page.locator('.search-hit')).toHaveCount(1);
  await page.screenshot({ path: info.outputPath('narrow-search.png') });
  await page.locator('.search-hit').click();
  await expect(page.locator('.drawer-left.drawer-open')).toHaveCount(0);
  await expect(page.locator('.message-scroller')).toContainText('窄屏里的 Needle-7');
});

test('a long list mounts a window of rows; a far hit, a drag across the line and a menu move still work', async ({
  page,
}, info) => {
  test.slow(); // 2,000 conversations are seeded and reordered
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).waitFor();
  // 2,000 conversations straight into the database: 1,600 above the focus line, 400 below.
  await page.evaluate(
    () =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open('kesto-corpus');
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction('conversations', 'readwrite');
          for (let i = 0; i < 2000; i++) {
            tx.objectStore('conversations').put({
              id: `long-${String(i).padStart(4, '0')}`,
              title: `长列表 ${i}`,
              color: '',
              tags: [],
              pinned: false,
              aboveLine: i < 1600,
              draft: '',
              order: (i + 1) * 1000,
              selectedFixedVersionId: null,
              createdAt: i,
              updatedAt: i,
            });
          }
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
        open.onerror = () => reject(open.error);
      }),
  );
  await page.reload();
  await expect(titleButton(page, '长列表 0')).toBeVisible({ timeout: 30_000 });
  // Leaving the page writes down the head of the list; the next start shows those rows first and
  // reads the rest after its first frame. Everything below runs on that second start.
  await page.reload();
  await expect(titleButton(page, '长列表 0')).toBeVisible({ timeout: 30_000 });
  expect(
    await page.evaluate(() => JSON.parse(localStorage.getItem('kesto.listHead.kesto-corpus') ?? '[]').length),
  ).toBe(60);
  expect(await page.locator('.conv-item').count()).toBeLessThan(100);

  // A hit far down the list: after the jump, closing the search shows its row, active.
  await page.keyboard.press('Control+f');
  await page.keyboard.type('长列表 1998');
  await page.locator('.search-hit').click();
  await page.getByRole('button', { name: '关闭搜索' }).click();
  await expect(row(page, '长列表 1998').locator('.conv-row--active')).toBeInViewport();
  expect(await page.locator('.conv-item').count()).toBeLessThan(100);

  // Scrolled to the focus line: the last row above it is dragged onto the first row below.
  await page.locator('.list-scroll').evaluate((el) => {
    const line = el.querySelector('.focus-line');
    if (line) line.scrollIntoView({ block: 'center' });
    else el.scrollTop = 1600 * 35 - el.clientHeight / 2;
  });
  await expect(page.locator('.focus-line')).toBeInViewport();
  await drag(page, '长列表 1599', '.conv-item:has(.conv-title:text-is("长列表 1600"))');
  const zonesAround = async () => {
    const stored = await storedZones(page);
    const line = stored.indexOf('|');
    return stored.slice(line - 1, line + 3);
  };
  // Storing the order of 2,000 conversations takes a while on a loaded machine.
  await expect
    .poll(zonesAround, { timeout: 20_000 })
    .toEqual(['长列表 1598', '|', '长列表 1600', '长列表 1599']);

  // The menu moves it back up: past 长列表 1600, then across the line.
  await chooseFromMenu(page, '长列表 1599', '上移');
  await expect
    .poll(zonesAround, { timeout: 20_000 })
    .toEqual(['长列表 1598', '|', '长列表 1599', '长列表 1600']);
  await chooseFromMenu(page, '长列表 1599', '上移');
  await expect
    .poll(zonesAround, { timeout: 20_000 })
    .toEqual(['长列表 1599', '|', '长列表 1600', '长列表 1601']);
  expect(await page.locator('.conv-item').count()).toBeLessThan(100);
  await page.screenshot({ path: info.outputPath('long-list.png') });
});
