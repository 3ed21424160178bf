import { currentDatabaseName } from '../../store';
import type { ToastType } from '../../workbench';
import { type DataJobs, type ExportedFile, inThreadDataJobs } from '../dataWork';
import { offerDownload } from './download';
import { IMPORT_FAILED } from './format';
import { type BackupStatusStore, createBackupStatus, trackJob } from './status';

/** What an import needs of the workbench: a full reload of the merged library and a toast. */
export interface ImportTarget {
  reloadAll(): Promise<void>;
  showToast(message: string, type?: ToastType): void;
}

async function runExport(
  status: BackupStatusStore,
  build: (database: string, onProgress: (done: number, total: number) => void) => Promise<ExportedFile>,
): Promise<void> {
  const job = trackJob(status, 'export');
  try {
    const { file, fileName } = await build(currentDatabaseName(), job.report);
    offerDownload(file, fileName);
    if (job.isCurrent()) status.setState({ lastExport: { fileName, folder: null } });
  } catch (error) {
    console.error('[backup] export failed:', error);
  } finally {
    job.end();
  }
}

/** Saves the whole current library as a JSON backup file. Failures only reach the console. */
export function exportJsonBackup(jobs: DataJobs, status = createBackupStatus()): Promise<void> {
  return runExport(status, (database, onProgress) => jobs.exportJson(database, onProgress));
}

/** Saves every conversation as one readable Markdown file. Failures only reach the console. */
export function exportMarkdown(jobs: DataJobs, status = createBackupStatus()): Promise<void> {
  return runExport(status, (database, onProgress) => jobs.exportMarkdown(database, onProgress));
}

function messageOf(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message || IMPORT_FAILED;
}

/**
 * Merges a picked backup file into the current library, reloads the workbench from it and says
 * how many records were merged; any failure is told with its own message.
 */
export async function importBackupFile(
  file: Blob,
  target: ImportTarget,
  jobs: DataJobs = inThreadDataJobs(),
  status = createBackupStatus(),
): Promise<void> {
  const job = trackJob(status, 'import');
  try {
    const count = await jobs.importFile(currentDatabaseName(), file, job.report);
    job.end();
    await target.reloadAll();
    target.showToast(`导入成功，合并 ${count} 条记录`, 'success');
  } catch (error) {
    target.showToast(messageOf(error), 'error');
  } finally {
    job.end();
  }
}
