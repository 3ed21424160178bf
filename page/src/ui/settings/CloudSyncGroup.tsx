import type { SyncStatus } from '../../account/accountStore';
import type { CloudSyncActions } from '../../account/cloudSync';
import { useAccount, useWorkbench } from '../../app';
import { now } from '../../store';
import { Button } from '../shared';
import { SettingsGroup, SettingsRow, Switch } from './controls';
import { lastSyncText } from './syncTime';
import '../account/account.css';

const STATUS_TEXT: Record<SyncStatus, string> = {
  idle: '未同步',
  syncing: '同步中…',
  synced: '已同步',
  error: '同步失败',
};

/** The "云同步" group of the data backup section: the switch and how the last sync went. */
export function CloudSyncGroup({
  actions,
}: {
  actions: Pick<CloudSyncActions, 'setCloudSyncEnabled' | 'syncNow'>;
}) {
  const authed = useAccount((s) => s.accountStatus === 'authed');
  const enabled = useWorkbench((s) => s.settings.cloudSyncEnabled);
  const status = useAccount((s) => s.syncStatus);
  const lastSyncedAt = useAccount((s) => s.lastSyncedAt);
  const on = authed && enabled;

  let note: { text: string; tone: string } | null = null;
  if (!authed) note = { text: '请先登录', tone: '' };
  else if (on)
    note = { text: STATUS_TEXT[status], tone: status === 'synced' || status === 'error' ? status : '' };

  return (
    <SettingsGroup
      title="云同步"
      footnote={
        authed
          ? '开启后，本账号数据在登录设备间同步。AI API Key 仅保存在本机，需要自行填写。'
          : '登录后可开启：本账号数据在多设备间实时同步。'
      }
    >
      <SettingsRow
        label={
          <>
            实时同步到云端
            {note && (
              <span className={note.tone ? `sync-status sync-status--${note.tone}` : 'sync-status'}>
                {note.text}
              </span>
            )}
            {on && lastSyncedAt !== null && (
              <span className="sync-status">{lastSyncText(lastSyncedAt, now())}</span>
            )}
            {on && status === 'error' && (
              <Button variant="subtle" size="sm" className="sync-now" onClick={() => void actions.syncNow()}>
                立即同步
              </Button>
            )}
          </>
        }
      >
        <Switch
          label="实时同步到云端"
          checked={on}
          disabled={!authed}
          onChange={(next) => void actions.setCloudSyncEnabled(next)}
        />
      </SettingsRow>
    </SettingsGroup>
  );
}
