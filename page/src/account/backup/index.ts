export { exportJsonBackup, exportMarkdown, type ImportTarget, importBackupFile } from './actions';
export { type BackupFeature, createBackupFeature } from './backupFeature';
export { type Backup, buildBackup, serializeBackup } from './exportJson';
export { buildMarkdownExport } from './exportMarkdown';
export {
  BACKUP_SCHEMA,
  BACKUP_VERSION,
  backupFileName,
  IMPORT_FAILED,
  IMPORT_NOT_JSON,
  IMPORT_READ_FAILED,
  IMPORT_WRONG_FORMAT,
  isBackupFile,
  markdownFileName,
} from './format';
export { BackupImportError, importBackup, parseBackup } from './importBackup';
export { DOWNLOAD_SAVED_EVENT, type SavedFile } from './savedDownload';
export { type BackupProgress, type BackupStatus, type BackupStatusStore, PROGRESS_DELAY_MS } from './status';
