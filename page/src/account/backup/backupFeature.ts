import { exportJsonBackup, exportMarkdown, type ImportTarget, importBackupFile } from './actions';

/** What the data backup group offers: the two exports and the import of a picked file. */
export interface BackupFeature {
  exportJson(): void;
  exportMarkdown(): void;
  importFile(file: Blob): Promise<void>;
}

/** Backup on top of a workbench: an import reloads it and reports through its toasts. */
export function createBackupFeature(workbench: ImportTarget): BackupFeature {
  return {
    exportJson: () => void exportJsonBackup(),
    exportMarkdown: () => void exportMarkdown(),
    importFile: (file) => importBackupFile(file, workbench),
  };
}
