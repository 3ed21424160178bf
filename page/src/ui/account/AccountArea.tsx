import { type ReactNode, useState } from 'react';
import type { AccountActions, AccountUser } from '../../account/accountClient';
import { type ToastType, useAccount } from '../../app';
import { Avatar } from './Avatar';
import { accountLabel, avatarText } from './accountLabel';
import { LoginDialog } from './LoginDialog';
import { ProfileDialog } from './ProfileDialog';
import './account.css';

export interface AccountAreaProps {
  actions: AccountActions;
  showToast: (message: string, type?: ToastType) => void;
}

/** The bottom of the conversation list: sign-in, the signed-in user, or why the account is unknown. */
export function AccountArea({ actions, showToast }: AccountAreaProps) {
  const storageError = useAccount((s) => s.accountStorageError);
  const status = useAccount((s) => s.accountStatus);
  const user = useAccount((s) => s.accountUser);
  // The profile dialog keeps the user it was opened for, so it can finish a logout and close itself.
  const [dialog, setDialog] = useState<{ kind: 'login' } | { kind: 'profile'; user: AccountUser } | null>(
    null,
  );
  const close = () => setDialog(null);

  let body: ReactNode;
  if (storageError) {
    body = (
      <button type="button" className="account-error" onClick={() => void actions.initAccount()}>
        {storageError}
      </button>
    );
  } else if (status === 'authed' && user) {
    const label = accountLabel(user);
    body = (
      <button
        type="button"
        className="account-button"
        aria-label="打开用户资料"
        onClick={() => setDialog({ kind: 'profile', user })}
      >
        <Avatar text={avatarText(label)} />
        <span className="account-label">{label}</span>
      </button>
    );
  } else if (status === 'loading') {
    body = <span className="account-pending">…</span>;
  } else {
    body = (
      <button type="button" className="account-button" onClick={() => setDialog({ kind: 'login' })}>
        <Avatar text="?" />
        <span className="account-label">登录</span>
      </button>
    );
  }

  return (
    <div className="account-area">
      {body}
      {/* A completed login changes the area; the login dialog then leaves the page. */}
      {dialog?.kind === 'login' && status !== 'authed' && <LoginDialog actions={actions} onClose={close} />}
      {dialog?.kind === 'profile' && (
        <ProfileDialog actions={actions} user={user ?? dialog.user} showToast={showToast} onClose={close} />
      )}
    </div>
  );
}
