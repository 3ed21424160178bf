export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
}

/** Placeholder until the settings dialog arrives: says so and closes. */
export function SettingsDialog({ open, onClose }: SettingsDialogProps) {
  if (!open) return null;
  return (
    <div className="settings-placeholder" role="dialog" aria-label="设置">
      <p>设置尚未提供。</p>
      <button type="button" onClick={onClose}>
        关闭
      </button>
    </div>
  );
}
