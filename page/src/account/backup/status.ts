import { createStore, type StoreApi } from 'zustand/vanilla';
import type { SavedFile } from './savedDownload';

/** A job this long or longer shows its progress; shorter ones finish before a line could help. */
export const PROGRESS_DELAY_MS = 300;

export interface BackupProgress {
  kind: 'export' | 'import';
  done: number;
  total: number;
}

/** What the data backup group shows besides its buttons; never stored. */
export interface BackupStatus {
  /** The export or import running for at least PROGRESS_DELAY_MS; null otherwise. */
  progress: BackupProgress | null;
  /** The file the last finished export went to. */
  lastExport: SavedFile | null;
}

export type BackupStatusStore = StoreApi<BackupStatus>;

export function createBackupStatus(): BackupStatusStore {
  return createStore<BackupStatus>()(() => ({ progress: null, lastExport: null }));
}

/**
 * Follows one job: its progress reaches the store only once it has run PROGRESS_DELAY_MS, and
 * only while it is the latest job (an older one ending leaves a newer one's line alone).
 */
export function trackJob(status: BackupStatusStore, kind: BackupProgress['kind']) {
  const token = Symbol(kind);
  let latest: BackupProgress = { kind, done: 0, total: 0 };
  let shown = false;
  current.set(status, token);
  const mine = () => current.get(status) === token;
  const timer = setTimeout(() => {
    shown = true;
    if (mine()) status.setState({ progress: latest });
  }, PROGRESS_DELAY_MS);
  return {
    report(done: number, total: number) {
      latest = { kind, done, total };
      if (shown && mine()) status.setState({ progress: latest });
    },
    end() {
      clearTimeout(timer);
      if (mine()) status.setState({ progress: null });
    },
    /** Whether this job's outcome may still be shown: not once a newer job or a switch came. */
    isCurrent: mine,
  };
}

/**
 * The line belongs to the library it was about: leaving that library clears it, and a job still
 * running for it shows nothing more.
 */
export function forgetForSwitch(status: BackupStatusStore): void {
  current.delete(status);
  status.setState({ progress: null, lastExport: null });
}

const current = new WeakMap<BackupStatusStore, symbol>();
