import { expect, type Page, test } from '@playwright/test';
import { readTables } from './helpers/idb';

const editor = (page: Page) => page.locator('.cm-content');
const cards = (page: Page) => page.locator('.msg-card');
const cardWith = (page: Page, text: string) => cards(page).filter({ hasText: text });
const toast = (page: Page, text: string) => page.locator('.toast', { hasText: text });

/** Replaces the draft with `text` and presses "发送". */
async function send(page: Page, text: string) {
  await editor(page).click();
  await page.keyboard.press('ControlOrMeta+a');
  await page.keyboard.insertText(text);
  await page.getByRole('button', { name: '发送', exact: true }).click();
  await expect(toast(page, '已合并复制到剪贴板').last()).toBeVisible();
}

async function storedMessages(page: Page) {
  const { messages } = await readTables(page, 'kesto-corpus', ['messages']);
  return messages as { id: string; content: string; starred: boolean }[];
}

const LONG =
  '# 发布清单\n\n- 检查 **构建**\n- 更新 `CHANGELOG`\n\n| 步骤 | 状态 |\n| --- | --- |\n| 测试 | ~~待定~~ 完成 |';

test.beforeEach(async ({ context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
});

test('sent messages as cards: fold, copy, star, refill, delete', async ({ page }, info) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(page.getByText('还没有已发送内容。在下方编辑并发送，将合并复制到剪贴板。')).toBeVisible();
  await page.screenshot({ path: info.outputPath('empty.png') });

  await send(page, '第一条：短消息');
  await send(page, LONG);
  await send(
    page,
    '看 [文档](https://example.com/docs) 与 [坏链接](javascript:alert(1)) <img src=x onerror="document.title=\'pwned\'">',
  );
  await expect(cards(page)).toHaveCount(3);

  // A long message folds to its heading; the label unfolds it.
  const long = cardWith(page, '发布清单');
  await expect(long.locator('h1')).toHaveText('发布清单');
  await expect(long.locator('table')).toHaveCount(0);
  await expect(long.getByRole('button', { name: '展开' })).toBeVisible();
  await long.hover();
  await long.screenshot({ path: info.outputPath('card-folded.png') });
  await long.getByRole('button', { name: '展开' }).click();
  await expect(long.locator('table td')).toHaveCount(2);
  await expect(long.locator('del')).toHaveText('待定');
  await expect(long.getByRole('button', { name: '收起' })).toBeVisible();
  await long.screenshot({ path: info.outputPath('card-expanded.png') });
  await page.screenshot({ path: info.outputPath('message-area.png') });
  // A click on the content folds it again.
  await long.locator('.msg-card-content').click();
  await expect(long.locator('table')).toHaveCount(0);

  // Links leave the page without opener or referrer; other schemes and raw HTML stay inert.
  const links = cardWith(page, '坏链接');
  await expect(links.getByRole('link', { name: '文档' })).toHaveAttribute('target', '_blank');
  await expect(links.getByRole('link', { name: '文档' })).toHaveAttribute('rel', 'noopener noreferrer');
  await expect(links.locator('a', { hasText: '坏链接' })).not.toHaveAttribute('href', /.*/);
  await expect(links.locator('img')).toHaveCount(0);
  await expect(links).toContainText('<img src=x');
  expect(await page.title()).not.toBe('pwned');

  // Copy puts the text with the conversation's fixed content on the clipboard.
  const first = cardWith(page, '第一条');
  await first.hover();
  await first.getByRole('button', { name: '复制（含固定内容）' }).click();
  await expect(toast(page, '已复制（含固定内容）')).toBeVisible();
  expect(await page.evaluate(() => navigator.clipboard.readText())).toMatch(/^第一条：短消息(\n\n[\s\S]+)?$/);

  // Star.
  await first.getByRole('button', { name: '收藏', exact: true }).click();
  await expect(first.getByRole('button', { name: '取消收藏' })).toBeVisible();
  await expect
    .poll(async () => (await storedMessages(page)).find((m) => m.content === '第一条：短消息')?.starred)
    .toBe(true);

  // Refill moves the text back into the composer.
  await first.hover();
  await first.getByRole('button', { name: '回填到输入框' }).click();
  await expect(cards(page)).toHaveCount(2);
  await expect(editor(page)).toContainText('第一条：短消息');

  // Delete asks first; cancelling keeps the card.
  await links.hover();
  await links.getByRole('button', { name: '删除' }).click();
  const dialog = page.getByRole('alertdialog');
  await expect(dialog).toContainText('确定删除这条已发送内容？不可恢复。');
  await dialog.getByRole('button', { name: '取消' }).click();
  await expect(cards(page)).toHaveCount(2);
  await links.hover();
  await links.getByRole('button', { name: '删除' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: '删除' }).click();
  await expect(cards(page)).toHaveCount(1);
  await expect.poll(async () => (await storedMessages(page)).map((m) => m.content)).toEqual([LONG]);
});

test('dragging a card by its grip reorders the messages', async ({ page }, info) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  for (const text of ['甲', '乙', '丙']) await send(page, text);

  const third = cardWith(page, '丙');
  await third.hover();
  const grip = await third.getByRole('button', { name: '拖拽排序' }).boundingBox();
  const target = await cardWith(page, '甲').boundingBox();
  if (!grip || !target) throw new Error('cards not laid out');
  await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
  await page.mouse.down();
  await page.mouse.move(grip.x + grip.width / 2, target.y + target.height / 2, { steps: 12 });
  await page.screenshot({ path: info.outputPath('dragging.png') });
  await page.mouse.up();

  await expect(cards(page)).toHaveText([/丙/, /甲/, /乙/]);
  await expect
    .poll(async () => {
      const stored = (await readTables(page, 'kesto-corpus', ['messages'])).messages as {
        content: string;
        order: number;
      }[];
      return stored.sort((a, b) => a.order - b.order).map((m) => m.content);
    })
    .toEqual(['丙', '甲', '乙']);
});

test('a search hit is centred, framed and marked, and returns to Markdown when the search is cleared', async ({
  page,
}, info) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  for (let i = 1; i <= 14; i++)
    await send(page, `## 第 ${i} 条\n\n${i === 3 ? '藏着 needle 的' : '普通'}正文 ${i}`);
  // Only the cards near the visible part are mounted; the newest is in view.
  await expect(cardWith(page, '第 14 条')).toBeInViewport();
  expect(await storedMessages(page)).toHaveLength(14);

  await page.getByRole('button', { name: '搜索', exact: true }).click();
  await page.getByRole('textbox', { name: '搜索全部对话' }).fill('needle');
  await page.locator('.search-hit', { hasText: 'needle' }).click();

  const hit = page.locator('.msg-card--highlighted');
  await expect(hit).toHaveCount(1);
  await expect(hit.locator('mark')).toHaveText('needle');
  await expect(hit.locator('h2')).toHaveCount(0);
  await expect
    .poll(() =>
      hit.evaluate((el) => {
        const box = el.getBoundingClientRect();
        const area = (el.closest('.message-scroller') as HTMLElement).getBoundingClientRect();
        return Math.round(Math.abs(box.top + box.height / 2 - (area.top + area.height / 2)));
      }),
    )
    .toBeLessThan(3);
  await page.screenshot({ path: info.outputPath('search-hit.png') });
  // It flashes, unless the system asks for less motion.
  expect(await hit.evaluate((el) => getComputedStyle(el).animationName)).toBe('msg-flash');
  await page.emulateMedia({ reducedMotion: 'reduce' });
  expect(await hit.evaluate((el) => getComputedStyle(el).animationName)).toBe('none');

  await page.getByRole('textbox', { name: '搜索全部对话' }).fill('');
  await expect(page.locator('.msg-card--highlighted')).toHaveCount(0);
  await expect(cardWith(page, '第 3 条').locator('h2')).toHaveText('第 3 条');
});

test('a long conversation mounts only the cards near the visible part, wherever it is scrolled', async ({
  page,
}) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await send(page, '种子');
  // 400 more messages straight into the database, some of them long, then a fresh start.
  await page.evaluate(
    () =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open('kesto-corpus');
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction('messages', 'readwrite');
          const store = tx.objectStore('messages');
          const all = store.getAll();
          all.onsuccess = () => {
            const seed = all.result[0];
            for (let i = 1; i <= 400; i++) {
              const content =
                i % 7 === 0
                  ? `## 长消息 ${i}\n${'正文\n'.repeat(i % 20)}`
                  : `消息 ${i}${i % 3 ? '' : '\n第二行'}`;
              store.put({
                ...seed,
                id: `bulk-${i}`,
                content,
                order: seed.order + i * 1000,
                createdAt: seed.createdAt + i,
              });
            }
          };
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

  const scroller = page.locator('.message-scroller');
  const scrollTo = (where: 'top' | 'middle') =>
    scroller.evaluate((el, w) => {
      el.scrollTop = w === 'top' ? 0 : (el.scrollHeight - el.clientHeight) / 2;
    }, where);

  await expect(page.locator('[data-message-id="bulk-400"]')).toBeInViewport();
  expect(await cards(page).count()).toBeLessThan(60);

  // Dragging works on the mounted part: the newest card onto the one two above it.
  const newest = page.locator('[data-message-id="bulk-400"]');
  await newest.hover();
  const grip = await newest.getByRole('button', { name: '拖拽排序' }).boundingBox();
  const target = await page.locator('[data-message-id="bulk-398"]').boundingBox();
  if (!grip || !target) throw new Error('cards not laid out');
  await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
  await page.mouse.down();
  await page.mouse.move(grip.x + grip.width / 2, target.y + target.height / 2, { steps: 12 });
  await page.mouse.up();
  await expect
    .poll(async () => {
      const stored = (await readTables(page, 'kesto-corpus', ['messages'])).messages as {
        id: string;
        order: number;
      }[];
      return stored
        .sort((a, b) => a.order - b.order)
        .slice(-4)
        .map((m) => m.id);
    })
    .toEqual(['bulk-397', 'bulk-400', 'bulk-398', 'bulk-399']);

  // Scrolling up steadily: cards measured as they mount must not make the view jump.
  for (let step = 0; step < 8; step++) {
    const moved = await scroller.evaluate(async (el) => {
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      const area = el.getBoundingClientRect();
      const anchor = [...el.querySelectorAll<HTMLElement>('[data-message-id]')].find(
        (c) => c.getBoundingClientRect().top >= area.top,
      ) as HTMLElement;
      const before = anchor.getBoundingClientRect().top;
      el.scrollTop -= 300;
      await frame();
      await frame();
      return anchor.getBoundingClientRect().top - before;
    });
    expect(Math.abs(moved - 300)).toBeLessThan(1);
  }

  await scrollTo('top');
  await expect(cardWith(page, '种子')).toBeInViewport();
  await expect(page.locator('[data-message-id="bulk-400"]')).toHaveCount(0);

  await scrollTo('middle');
  await expect
    .poll(async () => {
      const visible = await cards(page).evaluateAll((els) => {
        const area = (document.querySelector('.message-scroller') as HTMLElement).getBoundingClientRect();
        return els.filter((el) => {
          const box = el.getBoundingClientRect();
          return box.bottom > area.top && box.top < area.bottom;
        }).length;
      });
      return visible;
    })
    .toBeGreaterThan(2);
  expect(await cards(page).count()).toBeLessThan(60);
});
