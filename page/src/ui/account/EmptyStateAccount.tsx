import { useRef, useState } from 'react';
import { useAccount, useApp } from '../../app';
import { Button } from '../shared';
import { Avatar } from './Avatar';
import { accountLabel, avatarText } from './accountLabel';
import { useMounted } from './useMounted';
import './account.css';

export const ACCOUNT_LIBRARY_NOTE =
  '这个账号有自己独立的语料库；本机未登录时的语料库仍完整保留，退出登录即可回到它。';

/**
 * In an account's still-empty library the conversation list (with its account area) is not
 * shown yet: this says who is signed in, that the device's library still exists, and how to
 * get back to it.
 */
export function EmptyStateAccount() {
  const app = useApp();
  const status = useAccount((s) => s.accountStatus);
  const user = useAccount((s) => s.accountUser);
  const [leaving, setLeaving] = useState(false);
  const running = useRef(false);
  const mounted = useMounted();
  if (status !== 'authed' || !user) return null;
  const label = accountLabel(user);

  const logout = async () => {
    if (running.current) return;
    running.current = true;
    setLeaving(true);
    try {
      await app.account.accountLogout();
      app.workbench.showToast('已登出', 'info');
    } catch (failure) {
      app.workbench.showToast(failure instanceof Error ? failure.message : String(failure), 'error');
    } finally {
      running.current = false;
      if (mounted.current) setLeaving(false);
    }
  };

  return (
    <section className="empty-state-account" aria-label="当前账号">
      <div className="empty-state-account-row">
        <Avatar text={avatarText(label)} />
        <span className="account-label">{label}</span>
        <Button variant="danger" size="sm" disabled={leaving} onClick={() => void logout()}>
          退出当前登录
        </Button>
      </div>
      <p className="empty-state-account-note">{ACCOUNT_LIBRARY_NOTE}</p>
    </section>
  );
}
