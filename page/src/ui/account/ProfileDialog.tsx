import { useId, useRef, useState } from 'react';
import type { AccountActions, AccountUser } from '../../account/accountClient';
import { displayNameErrorMessage } from '../../account/messages';
import { validateDisplayName } from '../../account/rules';
import { type ToastType, useAccount } from '../../app';
import { Button, Modal } from '../shared';
import { useMounted } from './useMounted';

export interface ProfileDialogProps {
  actions: AccountActions;
  user: AccountUser;
  showToast: (message: string, type?: ToastType) => void;
  onClose: () => void;
}

/** The signed-in user's details: change the display name, or log out. */
export function ProfileDialog({ actions, user, showToast, onClose }: ProfileDialogProps) {
  const [name, setName] = useState(() => (typeof user.nickname === 'string' ? user.nickname.trim() : ''));
  const [error, setError] = useState<string | null>(null);
  const [action, setAction] = useState<'save' | 'logout' | null>(null);
  const running = useRef(false);
  const mounted = useMounted();
  const updating = useAccount((s) => s.accountDisplayNameUpdating);
  const nameId = useId();
  const busy = action !== null || updating;

  const hasPhone = typeof user.phone === 'string' && user.phone !== '';
  const contactLabel = hasPhone ? '手机号' : '邮箱';
  const contact = hasPhone ? user.phone : (user.email ?? '');

  const run = async (
    kind: 'save' | 'logout',
    work: () => Promise<void>,
    onSuccess: () => void,
    message: (e: unknown) => string,
  ) => {
    if (running.current || updating) return;
    running.current = true;
    setAction(kind);
    setError(null);
    try {
      await work();
      onSuccess();
    } catch (failure) {
      if (mounted.current) setError(message(failure));
    } finally {
      running.current = false;
      if (mounted.current) setAction(null);
    }
  };

  const save = () => {
    let checked: string;
    try {
      checked = validateDisplayName(name);
    } catch (rule) {
      setError((rule as Error).message);
      return;
    }
    void run('save', () => actions.accountUpdateDisplayName(checked), onClose, displayNameErrorMessage);
  };

  const logout = () =>
    void run(
      'logout',
      () => actions.accountLogout(),
      () => {
        showToast('已登出', 'info');
        onClose();
      },
      (failure) => (failure instanceof Error ? failure.message : String(failure)),
    );

  const close = () => {
    if (!running.current && !updating) onClose();
  };

  return (
    <Modal
      open
      title="用户资料"
      width={440}
      onClose={close}
      closeDisabled={busy}
      closeOnOverlay={!busy}
      closeOnEsc={!busy}
      footer={
        <div className="account-profile-footer">
          <Button variant="danger" size="sm" disabled={busy} onClick={logout}>
            退出当前登录
          </Button>
          <span className="account-profile-footer-right">
            <Button variant="subtle" size="sm" disabled={busy} onClick={close}>
              取消
            </Button>
            <Button variant="primary" size="sm" disabled={busy || name.trim() === ''} onClick={save}>
              {action === 'save' ? '保存中…' : '保存'}
            </Button>
          </span>
        </div>
      }
    >
      <div className="account-form">
        <label className="account-field">
          <span className="account-field-label">{contactLabel}</span>
          <input className="account-input" value={contact} readOnly />
        </label>
        <label className="account-field" htmlFor={nameId}>
          <span className="account-field-label">用户名</span>
          <input
            id={nameId}
            className="account-input"
            aria-label="用户名"
            placeholder="请输入用户名"
            data-autofocus
            value={name}
            onChange={(event) => {
              if (running.current) return;
              setName(event.target.value);
              setError(null);
            }}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
                event.preventDefault();
                if (!busy && name.trim() !== '') save();
              }
            }}
          />
        </label>
        {error ? (
          <p className="account-message account-message--error" role="alert">
            {error}
          </p>
        ) : action ? (
          <p className="account-message" role="status">
            {action === 'save' ? '正在保存…' : '正在退出…'}
          </p>
        ) : null}
      </div>
    </Modal>
  );
}
