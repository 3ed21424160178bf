import { useActions, useWorkbench } from '../../app';
import { openFixedPoolDialog } from '../side/fixedPoolDialogSignal';

const NONE = '';
const EDIT = '__edit__';

/** The active conversation's fixed content: "无", the pool, and "✎ 编辑" to manage the pool. */
export function FixedContentSelector() {
  const workbench = useActions();
  const activeId = useWorkbench((s) => s.activeId);
  const fixedVersions = useWorkbench((s) => s.fixedVersions);
  const selected = useWorkbench(
    (s) => s.conversations.find((c) => c.id === s.activeId)?.selectedFixedVersionId ?? NONE,
  );
  return (
    <label className="fixed-selector">
      <span>固定内容</span>
      <select
        value={selected}
        disabled={!activeId}
        onChange={(e) => {
          const value = e.target.value;
          if (value === EDIT) {
            openFixedPoolDialog();
            return;
          }
          if (activeId) void workbench.setConversationFixedVersion(activeId, value === NONE ? null : value);
        }}
      >
        <option value={NONE}>无</option>
        {fixedVersions.map((f) => (
          <option key={f.id} value={f.id}>
            {f.name}
          </option>
        ))}
        <option value={EDIT}>✎ 编辑</option>
      </select>
    </label>
  );
}
