import { useState } from 'react';
import { useStore } from 'zustand';
import { isAllowableOrigin, useApp } from '../../app';
import { Button, ConfirmDialog } from '../shared';
import './polish.css';

/** What a refused allow or remove says; the host's own code stays in the console. */
export function originChangeFailure(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error);
  console.error('[aiOrigins] the host refused the change:', text);
  return text === 'invalid_origin' ? ONLY_SECURE_OR_LOCAL : '地址设置保存失败，请重试';
}

const ONLY_SECURE_OR_LOCAL = '只能允许 https 地址，或本机（127.0.0.1、localhost、[::1]）的 http 地址';

/**
 * "允许此地址" for an origin the desktop page's policy refused: asks once, naming the exact
 * origin, then the host adds it to the next document's policy and the page reloads (the draft
 * is saved first). An origin the host would refuse gets the rule instead of the button.
 */
export function AllowOriginButton({ origin }: { origin: string }) {
  const app = useApp();
  const { origins } = app.polish;
  const changing = useStore(origins.store, (s) => s.changing);
  const [asking, setAsking] = useState(false);

  if (!origins.available()) return null;
  if (!isAllowableOrigin(origin)) return <span className="ai-origin-rule">{ONLY_SECURE_OR_LOCAL}</span>;

  const allow = () => {
    setAsking(false);
    origins.allow(origin).catch((error: unknown) => {
      app.workbench.showToast(originChangeFailure(error), 'error');
    });
  };

  return (
    <>
      <Button variant="subtle" size="sm" disabled={changing} onClick={() => setAsking(true)}>
        允许此地址
      </Button>
      <ConfirmDialog
        open={asking}
        title="允许连接此地址？"
        message={
          <>
            桌面版将允许连接 <code className="ai-origin-code">{origin}</code>
            。页面会重新载入，草稿会先保存。
          </>
        }
        confirmLabel="允许"
        danger={false}
        onConfirm={allow}
        onCancel={() => setAsking(false)}
      />
    </>
  );
}
