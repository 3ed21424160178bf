import { type DataJobs, inThreadDataJobs } from '../dataWork';
import { exportJsonBackup, exportMarkdown, type ImportTarget, importBackupFile } from './actions';
import { onDownloadSaved, savedAs } from './savedDownload';
import { type BackupStatusStore, createBackupStatus, forgetForSwitch } from './status';

/** What the data backup group offers: the two exports, the import of a picked file, and their status. */
export interface BackupFeature {
  exportJson(): void;
  exportMarkdown(): void;
  importFile(file: Blob): Promise<void>;
  /** The library is being left: what the group said of it goes. */
  endForSwitch(): void;
  readonly status: BackupStatusStore;
}

/** Backup on top of a workbench: an import reloads it and reports through its toasts. */
export function createBackupFeature(
  workbench: ImportTarget,
  jobs: DataJobs = inThreadDataJobs(),
): BackupFeature {
  const status = createBackupStatus();
  // The desktop host says where it saved the file; until then only the offered name is known.
  onDownloadSaved((path) => {
    const offered = status.getState().lastExport;
    const saved = offered && offered.folder === null ? savedAs(offered.fileName, path) : null;
    if (saved) status.setState({ lastExport: saved });
  });
  return {
    exportJson: () => void exportJsonBackup(jobs, status),
    exportMarkdown: () => void exportMarkdown(jobs, status),
    importFile: (file) => importBackupFile(file, workbench, jobs, status),
    endForSwitch: () => forgetForSwitch(status),
    status,
  };
}
