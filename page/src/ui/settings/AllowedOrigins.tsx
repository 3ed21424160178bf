import { X } from 'lucide-react';
import { useState } from 'react';
import { useStore } from 'zustand';
import { AI_ORIGIN_NOT_ADMITTED, useApp } from '../../app';
import { AllowOriginButton, originChangeFailure } from '../polish/AllowOriginButton';
import { ConfirmDialog, IconButton } from '../shared';
import { SettingsRow } from './controls';

/** The last test found the address refused by the desktop page's policy: say so, offer to allow it. */
export function RefusedOriginNotice({ origin }: { origin: string }) {
  return (
    <div className="ai-origin-notice" role="alert">
      <span className="ai-origin-notice-text">
        {AI_ORIGIN_NOT_ADMITTED}：<code className="ai-origin-code">{origin}</code>
      </span>
      <AllowOriginButton origin={origin} />
    </div>
  );
}

/** The origins the user allowed beyond the presets, each with its remove button (desktop only). */
export function AllowedOriginsRow() {
  const app = useApp();
  const { origins } = app.polish;
  const { allowed, changing } = useStore(origins.store);
  const [removing, setRemoving] = useState<string | null>(null);
  if (!origins.available() || allowed.length === 0) return null;

  const remove = (origin: string) => {
    setRemoving(null);
    origins.remove(origin).catch((error: unknown) => {
      app.workbench.showToast(originChangeFailure(error), 'error');
    });
  };

  return (
    <SettingsRow label="桌面版已允许的地址" stacked>
      <ul className="ai-origin-list" aria-label="桌面版已允许的地址">
        {allowed.map((origin) => (
          <li key={origin} className="ai-origin-item">
            <code className="ai-origin-code">{origin}</code>
            <IconButton
              label="移除此地址"
              danger
              disabled={changing}
              icon={<X size={14} />}
              onClick={() => setRemoving(origin)}
            />
          </li>
        ))}
      </ul>
      <ConfirmDialog
        open={removing !== null}
        title="移除此地址？"
        message={
          <>
            移除后桌面版将不能再连接 <code className="ai-origin-code">{removing}</code>
            。页面会重新载入，草稿会先保存。
          </>
        }
        confirmLabel="移除"
        onConfirm={() => removing && remove(removing)}
        onCancel={() => setRemoving(null)}
      />
    </SettingsRow>
  );
}
