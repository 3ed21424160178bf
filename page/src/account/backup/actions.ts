import { now } from '../../store';
import type { ToastType } from '../../workbench';
import { offerDownload } from './download';
import { buildBackup, serializeBackup } from './exportJson';
import { buildMarkdownExport } from './exportMarkdown';
import { backupFileName, IMPORT_FAILED, IMPORT_READ_FAILED, markdownFileName } from './format';
import { BackupImportError, importBackup } from './importBackup';

/** What an import needs of the workbench: a full reload of the merged library and a toast. */
export interface ImportTarget {
  reloadAll(): Promise<void>;
  showToast(message: string, type?: ToastType): void;
}

/** Saves the whole current library as a JSON backup file. Failures only reach the console. */
export async function exportJsonBackup(): Promise<void> {
  try {
    const backup = await buildBackup();
    offerDownload(serializeBackup(backup), backupFileName(backup.exportedAt), 'application/json');
  } catch (error) {
    console.error('[backup] export failed:', error);
  }
}

/** Saves every conversation as one readable Markdown file. Failures only reach the console. */
export async function exportMarkdown(): Promise<void> {
  try {
    const text = await buildMarkdownExport();
    offerDownload(text, markdownFileName(now()), 'text/markdown');
  } catch (error) {
    console.error('[backup] export failed:', error);
  }
}

function messageOf(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message || IMPORT_FAILED;
}

/**
 * Merges a picked backup file into the current library, reloads the workbench from it and says
 * how many records were merged; any failure is told with its own message.
 */
export async function importBackupFile(file: Blob, target: ImportTarget): Promise<void> {
  try {
    let text: string;
    try {
      text = await file.text();
    } catch {
      throw new BackupImportError(IMPORT_READ_FAILED);
    }
    const count = await importBackup(text);
    await target.reloadAll();
    target.showToast(`导入成功，合并 ${count} 条记录`, 'success');
  } catch (error) {
    target.showToast(messageOf(error), 'error');
  }
}
