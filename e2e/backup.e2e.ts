import { readFileSync, writeFileSync } from 'node:fs';
import { expect, type Page, test } from '@playwright/test';
import { readTables } from './helpers/idb';

const TABLES = [
  'conversations',
  'messages',
  'parkedItems',
  'fixedVersions',
  'favorites',
  'settings',
  'tombstones',
];
const WRONG_FORMAT = '文件格式不匹配（不是「墨栈工坊」导出的语料库文件）';
const SECRET = 'sk-e2e-local-secret';

const dialog = (page: Page) => page.getByRole('dialog', { name: /设置/ });
const toast = (page: Page, text: string) => page.locator('.toast', { hasText: text });

/** Changes records straight in the page's database, then reloads so the workbench reads them. */
async function writeRecords(page: Page, records: Record<string, Record<string, unknown>[]>) {
  await page.evaluate(
    (records) =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open('kesto-corpus');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction(Object.keys(records), 'readwrite');
          for (const [table, rows] of Object.entries(records))
            for (const row of rows) tx.objectStore(table).put(row);
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    records,
  );
  await page.reload();
}

async function openBackupSection(page: Page) {
  await page.getByRole('button', { name: '设置', exact: true }).click();
  await dialog(page)
    .getByRole('navigation', { name: '设置分区' })
    .getByRole('button', { name: '数据备份' })
    .click();
}

async function exportAs(page: Page, format: 'JSON' | 'Markdown', screenshot?: string) {
  await dialog(page).getByRole('button', { name: '导出', exact: true }).click();
  const choice = page.getByRole('dialog', { name: '选择导出格式' });
  await expect(choice.getByText('选择导出的文件格式：')).toBeVisible();
  if (screenshot) await page.screenshot({ path: screenshot });
  const download = page.waitForEvent('download');
  await choice.getByRole('button', { name: format, exact: true }).click();
  await expect(choice).toHaveCount(0);
  const file = await download;
  return { name: file.suggestedFilename(), text: readFileSync(await file.path(), 'utf8') };
}

/** Picks the file through the group's 导入 button and the browser's own file chooser. */
async function importFile(page: Page, path: string) {
  const chooser = page.waitForEvent('filechooser');
  await dialog(page).getByRole('button', { name: '导入', exact: true }).click();
  await (await chooser).setFiles(path);
}

test('backup: export and import through the settings, onto the same library and with refused files', async ({
  page,
}, info) => {
  await page.goto('/');
  await page.getByRole('button', { name: '新建对话' }).click();
  await expect(page.locator('.cm-content')).toBeVisible();
  const [conversation] = (await readTables(page, 'kesto-corpus', ['conversations'])).conversations as {
    id: string;
  }[];
  const [settings] = (await readTables(page, 'kesto-corpus', ['settings'])).settings as Record<
    string,
    unknown
  >[];
  await writeRecords(page, {
    settings: [
      {
        ...settings,
        aiApiKey: SECRET,
        aiKeyVerified: true,
        aiKeyBaseUrl: 'https://api.deepseek.com',
        aiModelCatalog: {
          baseUrl: 'https://api.deepseek.com',
          credentialHash: 'h',
          models: [],
          fetchedAt: 1,
        },
      },
    ],
    messages: [
      {
        id: 'm-1',
        conversationId: conversation.id,
        content: '第一条',
        starred: false,
        order: 1000,
        createdAt: 1,
        updatedAt: 1,
      },
    ],
    parkedItems: [
      {
        id: 'p-1',
        conversationId: conversation.id,
        content: '稍后',
        title: '',
        pinned: false,
        order: 1000,
        createdAt: 2,
        updatedAt: 2,
      },
    ],
  });
  await expect(page.getByText('第一条')).toBeVisible();

  await openBackupSection(page);
  await expect(dialog(page).getByText('导出 / 导入全量数据')).toBeVisible();
  await page.screenshot({ path: info.outputPath('backup-section.png') });

  // The JSON file: named by the UTC day, fields in order, two-space indentation, no AI secrets.
  const json = await exportAs(page, 'JSON', info.outputPath('export-format.png'));
  const backup = JSON.parse(json.text);
  expect(json.name).toBe(`kesto-corpus-${new Date(backup.exportedAt).toISOString().slice(0, 10)}.json`);
  expect(Object.keys(backup)).toEqual([
    'schema',
    'version',
    'exportedAt',
    'conversations',
    'messages',
    'parkedItems',
    'fixedVersions',
    'favorites',
    'settings',
  ]);
  expect(json.text).toBe(JSON.stringify(backup, null, 2));
  expect(backup.settings).toMatchObject({ aiApiKey: '', aiKeyVerified: false, cloudSyncEnabled: false });
  for (const secret of [SECRET, 'aiKeyBaseUrl', 'aiModelCatalog']) expect(json.text).not.toContain(secret);

  const markdown = await exportAs(page, 'Markdown');
  expect(markdown.name).toMatch(/^kesto-corpus-\d{4}-\d{2}-\d{2}\.md$/);
  expect(markdown.text).toBe(`## ${backup.conversations[0].title}\n\n第一条\n\n### 挂起\n\n稍后`);

  // Back onto the same library: every record merged onto itself, nothing changed.
  const before = await readTables(page, 'kesto-corpus', TABLES);
  const roundTrip = info.outputPath('round-trip.json');
  writeFileSync(roundTrip, json.text);
  const total = ['conversations', 'messages', 'parkedItems', 'fixedVersions', 'favorites'].reduce(
    (sum, table) => sum + backup[table].length,
    0,
  );
  await importFile(page, roundTrip);
  await expect(toast(page, `导入成功，合并 ${total} 条记录`)).toBeVisible();
  expect(await readTables(page, 'kesto-corpus', TABLES)).toEqual(before);

  // Another file with its own settings and key: its records come in, the local settings and key stay.
  const other = info.outputPath('other.json');
  writeFileSync(
    other,
    JSON.stringify({
      ...backup,
      conversations: [
        ...backup.conversations,
        { ...backup.conversations[0], id: 'from-file', title: '来自文件', order: 99000 },
      ],
      settings: { ...backup.settings, aiApiKey: 'sk-from-file', editorFontSize: 60 },
    }),
  );
  await importFile(page, other);
  await expect(toast(page, `导入成功，合并 ${total + 1} 条记录`)).toBeVisible();
  await expect(page.getByText('来自文件')).toBeVisible();
  const after = await readTables(page, 'kesto-corpus', ['settings']);
  expect(after.settings).toEqual(before.settings);
  // The local key was moved out of the record into the sealed key store at start-up; it stays there.
  expect(after.settings[0]).toMatchObject({ aiApiKey: '' });
  const { sealedKeys } = await readTables(page, 'kesto-corpus-keyring', ['sealedKeys']);
  expect((sealedKeys as { database: string }[]).map((row) => row.database)).toEqual(['kesto-corpus']);

  // Refused: another schema, and a file without fixedVersions. The same picker, the same path again.
  const refused = info.outputPath('refused.json');
  const unchanged = await readTables(page, 'kesto-corpus', TABLES);
  for (const file of [
    { ...backup, schema: 'kesto-corpus-next', conversations: [{ ...backup.conversations[0], id: 'no-1' }] },
    { ...backup, fixedVersions: undefined, conversations: [{ ...backup.conversations[0], id: 'no-2' }] },
  ]) {
    writeFileSync(refused, JSON.stringify(file));
    await importFile(page, refused);
    await expect(toast(page, WRONG_FORMAT)).toHaveCount(1);
    await page.screenshot({ path: info.outputPath('refused.png') });
    await expect(toast(page, WRONG_FORMAT)).toHaveCount(0, { timeout: 5000 });
  }
  expect(await readTables(page, 'kesto-corpus', TABLES)).toEqual(unchanged);
});
