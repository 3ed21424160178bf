import { currentDatabase, currentDatabaseName, type KestoDatabase, now } from '../store';
import type { AccountUser } from './accountClient';
import type { DataJobs } from './dataWork';
import { noteTakesGzip, takesGzipAt } from './gzipMemory';
import { currentSyncService, deleteCloudConversations } from './syncHttp';
import { removeMirrorFiles } from './syncMerge';
import type { AccountView, AccountWorkbench } from './workbenchPort';

export const PUSH_DELAY_MS = 2500;
export const DELETE_BATCH_SIZE = 1000;

export interface CloudSyncActions {
  cloudPull(): Promise<void>;
  cloudPush(): Promise<void>;
  /** The push (with its stale round) at once, instead of waiting for the next change. */
  syncNow(): Promise<void>;
  schedulePush(): void;
  setCloudSyncEnabled(on: boolean): Promise<void>;
  flushConversationDeletions(withToast?: boolean): Promise<void>;
  /** Drops the pending push (a database switch does this). */
  cancelPendingPush(): void;
  /** Pushes after changes and when the network is back; flushes deletions after a login. Once per page. */
  installSyncObserver(): void;
}

interface SyncContext {
  dbEpoch: number;
  db: KestoDatabase;
  /** The data jobs open the noted database by this name (in a worker, with a handle of their own). */
  dbName: string;
  centralUserId: string | undefined;
}

/** The state fields whose change means the library changed and wants pushing. */
const LIBRARY_FIELDS = [
  'conversations',
  'messages',
  'parked',
  'favorites',
  'fixedVersions',
  'settings',
] as const;

function userOf(state: AccountView): AccountUser | null {
  return state.accountUser;
}

/**
 * Cloud sync over the data jobs: building, sending and merging a whole library runs where the
 * jobs run (the data worker), while the statuses, toasts, reloads and every still-current test
 * stay here.
 */
export function createCloudSync(wb: AccountWorkbench, jobs: DataJobs): CloudSyncActions {
  let pushTimer: ReturnType<typeof setTimeout> | null = null;
  const flushing = new Set<KestoDatabase>();
  let observerInstalled = false;

  function noteContext(): SyncContext {
    const state = wb.getState();
    return {
      dbEpoch: state.dbEpoch,
      db: currentDatabase(),
      dbName: currentDatabaseName(),
      centralUserId: userOf(state)?.centralUserId,
    };
  }

  /** The sync run still belongs to the account and database it started with. */
  function holds(context: SyncContext): boolean {
    const state = wb.getState();
    return (
      state.ready &&
      state.dbEpoch === context.dbEpoch &&
      currentDatabase() === context.db &&
      state.accountStatus === 'authed' &&
      userOf(state)?.centralUserId === context.centralUserId
    );
  }

  function canSync(): boolean {
    const state = wb.getState();
    return (
      state.accountStatus === 'authed' && state.settings.cloudSyncEnabled && state.syncStatus !== 'syncing'
    );
  }

  function fail(context: SyncContext, error: unknown, fallback: string): void {
    if (!holds(context)) return;
    wb.setState({ syncStatus: 'error' });
    const message = error instanceof Error && error.message ? error.message : fallback;
    wb.showToast(message, 'error');
  }

  /** Pull, merge into the noted database, take the version, reload; false once the context is gone. */
  async function pullAndMerge(context: SyncContext): Promise<boolean> {
    const service = currentSyncService();
    const merged = await jobs.pullAndMerge(
      { database: context.dbName, since: wb.getState().syncVer, service },
      () => holds(context),
    );
    if (merged && currentDatabaseName() === context.dbName) removeMirrorFiles(merged.deletedConversations);
    if (merged) noteTakesGzip(service.baseUrl, merged.takesGzip);
    if (!merged || !holds(context)) return false;
    wb.setState({ syncVer: merged.version });
    await wb.reloadAll();
    return holds(context);
  }

  /** Builds and sends the whole noted library; answers whether the service found it stale. */
  async function pushLibrary(context: SyncContext): Promise<boolean> {
    const service = currentSyncService();
    // Until the service says it takes gzip, pushes go as plain JSON.
    const answer = await jobs.push({
      database: context.dbName,
      baseVer: wb.getState().syncVer,
      service,
      gzip: takesGzipAt(service.baseUrl),
    });
    noteTakesGzip(service.baseUrl, answer.takesGzip);
    return answer.stale;
  }

  function synced(): void {
    wb.setState({ syncStatus: 'synced', lastSyncedAt: now() });
  }

  async function cloudPull(): Promise<void> {
    if (!canSync()) return;
    const context = noteContext();
    wb.setState({ syncStatus: 'syncing' });
    try {
      if (!(await pullAndMerge(context))) return;
      synced();
    } catch (error) {
      fail(context, error, '云同步拉取失败');
    }
  }

  async function cloudPush(): Promise<void> {
    if (!canSync()) return;
    const context = noteContext();
    wb.setState({ syncStatus: 'syncing' });
    try {
      const stale = await pushLibrary(context);
      if (!holds(context)) return;
      if (stale) {
        if (!(await pullAndMerge(context))) return;
        await pushLibrary(context);
        if (!holds(context)) return;
      }
      synced();
    } catch (error) {
      fail(context, error, '云同步推送失败');
    }
  }

  function cancelPendingPush(): void {
    if (pushTimer !== null) clearTimeout(pushTimer);
    pushTimer = null;
  }

  function syncNow(): Promise<void> {
    cancelPendingPush();
    return cloudPush();
  }

  function schedulePush(): void {
    const state = wb.getState();
    if (state.accountStatus !== 'authed' || !state.settings.cloudSyncEnabled) return;
    cancelPendingPush();
    pushTimer = setTimeout(() => {
      pushTimer = null;
      if (wb.getState().syncStatus === 'syncing') schedulePush();
      else void cloudPush();
    }, PUSH_DELAY_MS);
  }

  async function pendingConversationTombstones(db: KestoDatabase) {
    const all = await db.tombstones.where('collection').equals('conversations').toArray();
    return all.filter((t) => !t.cloudDeleted);
  }

  async function flushConversationDeletions(withToast = false): Promise<void> {
    const state = wb.getState();
    if (!state.ready || state.accountStatus !== 'authed' || !state.accountUser || wb.isSwitching()) return;
    const context = noteContext();
    const db = context.db;
    if (flushing.has(db)) return;
    flushing.add(db);
    let allDone = false;
    try {
      const pending = await pendingConversationTombstones(db);
      if (pending.length === 0 || !holds(context)) return;
      for (let start = 0; start < pending.length; start += DELETE_BATCH_SIZE) {
        if (!holds(context)) return;
        const batch = pending.slice(start, start + DELETE_BATCH_SIZE);
        await deleteCloudConversations(batch.map((t) => t.id));
        if (!holds(context)) return;
        await db.transaction('rw', db.tombstones, async () => {
          const stored = await db.tombstones.bulkGet(batch.map((t) => t.key));
          // A tombstone rewritten meanwhile marks a newer deletion; it stays pending.
          const confirmed = stored.flatMap((t, i) =>
            t && t.updatedAt === batch[i].updatedAt ? [{ ...t, cloudDeleted: true }] : [],
          );
          await db.tombstones.bulkPut(confirmed);
        });
      }
      allDone = true;
      if (withToast && holds(context)) wb.showToast('本地及云端内容已永久删除', 'success');
    } catch (error) {
      console.error('[sync] cloud deletion failed', error);
      if (withToast && holds(context)) wb.showToast('本地已删除，云端删除尚未完成；联网后会重试', 'error');
    } finally {
      flushing.delete(db);
    }
    if (allDone && holds(context) && (await pendingConversationTombstones(db)).length > 0) {
      await flushConversationDeletions(withToast);
    }
  }

  async function setCloudSyncEnabled(on: boolean): Promise<void> {
    if (on && wb.getState().accountStatus !== 'authed') {
      wb.showToast('请先登录后开启云同步', 'error');
      return;
    }
    await wb.updateSettings({ cloudSyncEnabled: on });
    if (on) {
      if (wb.getState().accountStatus === 'authed') {
        await cloudPull();
        schedulePush();
      }
    } else {
      wb.setState({ syncStatus: 'idle' });
    }
  }

  function installSyncObserver(): void {
    if (observerInstalled) return;
    observerInstalled = true;
    globalThis.addEventListener?.('online', () => {
      schedulePush();
      void flushConversationDeletions(false);
    });
    wb.subscribe((state, previous) => {
      if (LIBRARY_FIELDS.some((field) => state[field] !== previous[field])) schedulePush();
      if (state.accountStatus === 'authed' && previous.accountStatus !== 'authed')
        void flushConversationDeletions(false);
    });
  }

  return {
    cloudPull,
    cloudPush,
    syncNow,
    schedulePush,
    setCloudSyncEnabled,
    flushConversationDeletions,
    cancelPendingPush,
    installSyncObserver,
  };
}
