import { expect, test } from '@playwright/test';
import { openHarness } from './helpers/harness';

const NOT_JSON = '文件不是有效的 JSON';
const WRONG_FORMAT = '文件格式不匹配（不是「墨栈工坊」导出的语料库文件）';

// Each malformed file is built in the page from an export of its own library, then imported
// through the same path as a picked file. Nothing may be written and the page must stay usable.
test('malformed backup files fail with their message and write nothing', async ({ page }) => {
  await openHarness(page);
  const outcomes = await page.evaluate(async () => {
    const { workbench, store, backup } = window.kestoHarness;
    await workbench.init();
    await store.conversationRepo.create('kept');
    const db = store.currentDatabase();
    const snapshot = async () =>
      JSON.stringify(await Promise.all(db.tables.map((t: { toArray(): Promise<unknown[]> }) => t.toArray())));
    const good = JSON.parse(backup.serializeBackup(await backup.buildBackup()));
    const fresh = { id: 'brand-new', title: 'new', tags: [], order: 9000, createdAt: 1, updatedAt: 1 };
    const variant = (patch: Record<string, unknown>) => JSON.stringify({ ...good, ...patch });

    const nestedArrays = 25_000_000; // 50 MB of brackets
    const files: Record<string, string> = {
      truncated: variant({ conversations: [...good.conversations, fresh] }).slice(0, -40),
      nested: `{"schema":"kesto-corpus","conversations":[${JSON.stringify(fresh)},${'['.repeat(nestedArrays)}${']'.repeat(nestedArrays)}]}`,
      'without id': variant({
        conversations: [fresh],
        messages: [{ conversationId: 'brand-new', content: 'x' }],
      }),
      'id with a slash': variant({ conversations: [fresh, { ...fresh, id: 'a/b' }] }),
      'another schema': variant({ schema: 'other', conversations: [fresh] }),
      'no fixedVersions': variant({ fixedVersions: undefined, conversations: [fresh] }),
    };
    const before = await snapshot();
    const out: Record<string, { toasts: string[]; unchanged: boolean }> = {};
    for (const [name, text] of Object.entries(files)) {
      const toasts: string[] = [];
      let reloads = 0;
      await backup.importBackupFile(new File([text], `${name}.json`), {
        reloadAll: async () => {
          reloads++;
        },
        showToast: (message: string, type?: string) => toasts.push(`${type}: ${message}`),
      });
      out[name] = {
        toasts: reloads ? ['reloaded', ...toasts] : toasts,
        unchanged: (await snapshot()) === before,
      };
    }
    return out;
  });

  expect(outcomes).toEqual({
    truncated: { toasts: [`error: ${NOT_JSON}`], unchanged: true },
    nested: { toasts: [`error: ${WRONG_FORMAT}`], unchanged: true },
    'without id': { toasts: [`error: ${WRONG_FORMAT}`], unchanged: true },
    'id with a slash': { toasts: [`error: ${WRONG_FORMAT}`], unchanged: true },
    'another schema': { toasts: [`error: ${WRONG_FORMAT}`], unchanged: true },
    'no fixedVersions': { toasts: [`error: ${WRONG_FORMAT}`], unchanged: true },
  });
});
