import { type KestoDatabase, now } from '../../store';
import { buildBackup, type Progress, serializeBackup } from '../backup/exportJson';
import { buildMarkdownExport } from '../backup/exportMarkdown';
import { backupFileName, IMPORT_READ_FAILED, markdownFileName } from '../backup/format';
import { BackupImportError, importBackup } from '../backup/importBackup';
import { blobToText, textToBlob } from '../bigText';
import { pullSync, pushSync, type SyncService } from '../syncHttp';
import { mergeIntoDatabase } from '../syncMerge';
import { buildSyncPayload } from '../syncPayload';

export interface PushJob {
  /** The database the push was noted against; the worker opens it by name. */
  database: string;
  baseVer: number;
  service: SyncService;
  gzip: boolean;
}

export interface PushOutcome {
  stale: boolean;
  /** The answer said the service takes gzip-compressed pushes. */
  takesGzip: boolean;
  rawBytes: number;
  sentBytes: number;
}

export interface PullJob {
  database: string;
  since: number;
  service: SyncService;
}

export interface PullOutcome {
  version: number;
  takesGzip: boolean;
  /** Conversations the merge left deleted: their mirror files go (by the page, which reaches the host). */
  deletedConversations: string[];
}

export interface ExportedFile {
  file: Blob;
  fileName: string;
}

/**
 * The long data work of the page: each job reads or writes a whole library. The same jobs run in
 * the data worker or, where no worker can start, on the page's thread, behind one interface.
 */
export interface DataJobs {
  /** Builds the whole library's push body and sends it. */
  push(job: PushJob): Promise<PushOutcome>;
  /**
   * Pulls and merges in one transaction. Asks `stillCurrent` between the answer and the merge;
   * answers null (nothing merged) once the sync run no longer belongs to its account.
   */
  pullAndMerge(job: PullJob, stillCurrent: () => boolean | Promise<boolean>): Promise<PullOutcome | null>;
  exportJson(database: string, onProgress?: Progress): Promise<ExportedFile>;
  exportMarkdown(database: string, onProgress?: Progress): Promise<ExportedFile>;
  /** Answers the number of records merged, or fails with the message the user sees. */
  importFile(database: string, file: Blob, onProgress?: Progress): Promise<number>;
}

export function createDataJobs(databaseNamed: (name: string) => KestoDatabase): DataJobs {
  return {
    async push({ database, baseVer, service, gzip }) {
      const payload = await buildSyncPayload(databaseNamed(database));
      let rawBytes = 0;
      let sentBytes = 0;
      const answer = await pushSync(payload, baseVer, {
        service,
        gzip,
        onBody: (raw, sent) => {
          rawBytes = raw;
          sentBytes = sent;
        },
      });
      return { ...answer, rawBytes, sentBytes };
    },

    async pullAndMerge({ database, since, service }, stillCurrent) {
      const { payload, version, takesGzip } = await pullSync(since, service);
      if (!(await stillCurrent())) return null;
      const deletedConversations = await mergeIntoDatabase(payload, databaseNamed(database));
      return { version, takesGzip, deletedConversations };
    },

    async exportJson(database, onProgress) {
      const backup = await buildBackup(databaseNamed(database), onProgress);
      const file = textToBlob(serializeBackup(backup), 'application/json');
      return { file, fileName: backupFileName(backup.exportedAt) };
    },

    async exportMarkdown(database, onProgress) {
      const text = await buildMarkdownExport(databaseNamed(database), onProgress);
      const at = now();
      return { file: textToBlob(text, 'text/markdown'), fileName: markdownFileName(at) };
    },

    async importFile(database, file, onProgress) {
      let text: string;
      try {
        text = await blobToText(file);
      } catch {
        throw new BackupImportError(IMPORT_READ_FAILED);
      }
      return importBackup(text, databaseNamed(database), onProgress);
    },
  };
}
