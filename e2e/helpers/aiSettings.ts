import type { Page } from '@playwright/test';

/**
 * Points the page's settings at an AI service with a key already verified, as if the user had
 * configured and tested it, then reloads so the workbench reads them.
 */
export async function seedVerifiedAi(page: Page, baseUrl: string, model: string): Promise<void> {
  await page.evaluate(
    ({ baseUrl, model }) =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open('kesto-corpus');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction('settings', 'readwrite');
          const settings = tx.objectStore('settings');
          const read = settings.get('app');
          read.onsuccess = () =>
            settings.put({
              ...read.result,
              aiBaseUrl: baseUrl,
              aiKeyBaseUrl: baseUrl,
              aiModel: model,
              aiApiKey: 'sk-fake',
              aiKeyVerified: true,
            });
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    { baseUrl, model },
  );
  await page.reload();
}
