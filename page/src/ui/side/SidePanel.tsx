import { useWorkbench } from '../../workbench';

export interface SidePanelProps {
  /** Wide layout only: hides the pane. */
  onHide?: () => void;
}

/** Plain read-out of parked drafts and favourites until the side panel arrives. */
export function SidePanel({ onHide }: SidePanelProps) {
  const parked = useWorkbench((s) => s.parked);
  const favorites = useWorkbench((s) => s.favorites);
  return (
    <div className="pane-column">
      <div className="pane-header">
        <span className="pane-title">
          挂起 {parked.length} · 收藏 {favorites.length}
        </span>
        {onHide && (
          <button
            type="button"
            className="pane-header-button"
            onClick={onHide}
            title="隐藏右栏"
            aria-label="隐藏右栏"
          >
            ›
          </button>
        )}
      </div>
      <ul className="plain-list">
        {parked.map((p) => (
          <li key={p.id}>{p.title || p.content.slice(0, 140)}</li>
        ))}
      </ul>
    </div>
  );
}
