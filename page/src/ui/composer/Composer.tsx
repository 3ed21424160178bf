import { useWorkbench, workbench } from '../../workbench';

export interface ComposerProps {
  /** Fill the middle pane (full screen, or message area collapsed). */
  fill: boolean;
}

/** Plain text composer until the Markdown composer arrives. */
export function Composer({ fill }: ComposerProps) {
  const draft = useWorkbench((s) => s.draft);
  const activeId = useWorkbench((s) => s.activeId);
  const height = useWorkbench((s) => s.settings.inputHeight);
  const blank = draft.trim() === '' || !activeId;
  return (
    <div className="composer-plain" style={fill ? { flex: 1 } : { height }}>
      <textarea
        value={draft}
        disabled={!activeId}
        onChange={(e) => workbench.setDraft(e.target.value)}
        aria-label="输入框"
      />
      <div className="composer-plain-actions">
        <button type="button" disabled={blank} onClick={() => void workbench.parkDraft()}>
          挂起
        </button>
        <button type="button" disabled={blank} onClick={() => void workbench.sendMessage()}>
          发送
        </button>
      </div>
    </div>
  );
}
