import { useActions, useWorkbench } from '../../app';
import { Button } from '../shared';
import { SettingsGroup } from './controls';

/**
 * `restoring` lives with the dialog rather than here, so reopening the dialog during a slow
 * restore still finds the buttons disabled.
 */
export function ArchivedSection({
  restoring,
  setRestoring,
}: {
  restoring: boolean;
  setRestoring: (restoring: boolean) => void;
}) {
  const workbench = useActions();
  const conversations = useWorkbench((s) => s.conversations);
  const archived = conversations.filter((c) => c.archived);

  const restore = async (id: string) => {
    setRestoring(true);
    try {
      await workbench.setConversationArchived(id, false);
    } catch {
      workbench.showToast('恢复失败，请重试', 'error');
    } finally {
      setRestoring(false);
    }
  };

  return (
    <SettingsGroup title="已归档对话" footnote="归档保留草稿、消息与挂起内容。恢复后会重新出现在左侧列表。">
      {archived.length === 0 ? (
        <p className="settings-empty">暂无已归档对话</p>
      ) : (
        archived.map((c) => (
          <div key={c.id} className="settings-row">
            <span className="settings-row-label settings-ellipsis" title={c.title}>
              {c.title}
            </span>
            <Button variant="subtle" size="sm" disabled={restoring} onClick={() => void restore(c.id)}>
              恢复
            </Button>
          </div>
        ))
      )}
    </SettingsGroup>
  );
}
