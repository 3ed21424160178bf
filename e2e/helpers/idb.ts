import type { Page } from '@playwright/test';

/** Reads every record of the given tables straight from the page's IndexedDB. */
export function readTables(page: Page, dbName: string, tables: string[]): Promise<Record<string, unknown[]>> {
  return page.evaluate(
    ({ dbName, tables }) =>
      new Promise<Record<string, unknown[]>>((resolve, reject) => {
        const open = indexedDB.open(dbName);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction(tables, 'readonly');
          const out: Record<string, unknown[]> = {};
          for (const name of tables) {
            const req = tx.objectStore(name).getAll();
            req.onsuccess = () => {
              out[name] = req.result;
            };
          }
          tx.oncomplete = () => {
            db.close();
            resolve(out);
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    { dbName, tables },
  );
}
