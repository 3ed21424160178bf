import { useStore } from 'zustand';
import { useApp } from '../../app';
import { CloudSyncGroup } from './CloudSyncGroup';
import { DataBackupGroup } from './DataBackupGroup';

/** The data backup section: cloud sync of the account's library, then export and import. */
export function BackupSection() {
  const { account, backup } = useApp();
  const status = useStore(backup.status);
  return (
    <>
      <CloudSyncGroup actions={account} />
      <DataBackupGroup actions={backup} status={status} />
    </>
  );
}
