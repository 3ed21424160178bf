import { useWorkbench, workbench } from '../../workbench';

export interface ConversationListPaneProps {
  onOpenSettings: () => void;
  /** Wide layout only: hides the pane. */
  onHide?: () => void;
  /** Narrow layout only: closes the drawer after a conversation was chosen. */
  onAfterSelect?: () => void;
}

/** Plain conversation list until the full list pane with zones, menus and search arrives. */
export function ConversationListPane({ onOpenSettings, onHide, onAfterSelect }: ConversationListPaneProps) {
  const conversations = useWorkbench((s) => s.conversations);
  const activeId = useWorkbench((s) => s.activeId);
  return (
    <div className="pane-column">
      <div className="pane-header">
        <span className="pane-title">对话</span>
        {onHide && (
          <button
            type="button"
            className="pane-header-button"
            onClick={onHide}
            title="隐藏左栏"
            aria-label="隐藏左栏"
          >
            ‹
          </button>
        )}
      </div>
      <ul className="plain-list">
        {conversations
          .filter((c) => !c.archived)
          .map((c) => (
            <li key={c.id}>
              <button
                type="button"
                aria-current={c.id === activeId}
                onClick={() => {
                  void workbench.selectConversation(c.id);
                  onAfterSelect?.();
                }}
              >
                {c.title}
              </button>
            </li>
          ))}
      </ul>
      <div className="pane-footer">
        <button type="button" onClick={() => void workbench.createConversation()}>
          新建
        </button>
        <button type="button" onClick={onOpenSettings}>
          设置
        </button>
      </div>
    </div>
  );
}
