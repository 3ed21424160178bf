import { type FormEvent, useEffect, useId, useRef, useState } from 'react';
import type { AccountActions } from '../../account/accountClient';
import { smsLoginErrorMessage } from '../../account/messages';
import { isValidPhone, isValidSmsCode } from '../../account/rules';
import { TOKEN_SAVE_FAILED } from '../../account/tokenStore';
import { Button, Modal } from '../shared';
import { useMounted } from './useMounted';

export const RESEND_WAIT_MS = 60_000;
const COUNTDOWN_TICK_MS = 250;

const digits = (text: string, max: number) => text.replace(/\D/g, '').slice(0, max);

/** Sign-in by phone number and SMS code. */
export function LoginDialog({ actions, onClose }: { actions: AccountActions; onClose: () => void }) {
  const [phone, setPhone] = useState('');
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [request, setRequest] = useState<'send' | 'login' | null>(null);
  const [sentTo, setSentTo] = useState<string | null>(null);
  const [waitUntil, setWaitUntil] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  const busy = useRef(false);
  const mounted = useMounted();
  const errorId = useId();

  const waiting = waitUntil > now;
  useEffect(() => {
    if (!waiting) return;
    const timer = setInterval(() => setNow(Date.now()), COUNTDOWN_TICK_MS);
    return () => clearInterval(timer);
  }, [waiting]);

  const run = async (kind: 'send' | 'login', work: () => Promise<void>, onSuccess: () => void) => {
    if (busy.current) return;
    busy.current = true;
    setRequest(kind);
    try {
      await work();
      if (mounted.current) onSuccess();
    } catch (failure) {
      if (mounted.current) setError(smsLoginErrorMessage(failure));
    } finally {
      busy.current = false;
      if (mounted.current) setRequest(null);
    }
  };

  const sendCode = () =>
    run(
      'send',
      () => actions.accountSendSms(phone),
      () => {
        const sentAt = Date.now();
        setWaitUntil(sentAt + RESEND_WAIT_MS);
        setNow(sentAt);
        setSentTo(phone);
        setCode('');
      },
    );

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (!canSubmit) return;
    void run(
      'login',
      () => actions.accountLoginSms(phone, code),
      () => {
        setCode('');
        onClose();
      },
    );
  };

  const canSend = request === null && isValidPhone(phone) && !waiting;
  const canSubmit = request === null && isValidPhone(phone) && isValidSmsCode(code);
  const codeLabel =
    request === 'send'
      ? '发送中…'
      : waiting
        ? `${Math.ceil((waitUntil - now) / 1000)} 秒后重发`
        : '获取验证码';
  const submitLabel = request === 'login' ? '登录中…' : error === TOKEN_SAVE_FAILED ? '重试保存' : '登录';

  return (
    <Modal open title="登录" width={360} onClose={onClose} closeDisabled={request !== null}>
      <form className="account-form" onSubmit={submit}>
        <input
          className="account-input"
          aria-label="手机号"
          placeholder="手机号"
          type="tel"
          inputMode="tel"
          autoComplete="tel"
          maxLength={11}
          data-autofocus
          value={phone}
          aria-describedby={error ? errorId : undefined}
          onChange={(event) => {
            actions.accountCancelSmsLogin();
            setPhone(digits(event.target.value, 11));
            setCode('');
            setError(null);
          }}
        />
        <div className="account-code-row">
          <input
            className="account-input"
            aria-label="验证码"
            placeholder="6 位验证码"
            inputMode="numeric"
            autoComplete="one-time-code"
            maxLength={6}
            value={code}
            onChange={(event) => {
              actions.accountCancelSmsLogin();
              setCode(digits(event.target.value, 6));
              setError(null);
            }}
          />
          <Button variant="subtle" size="sm" disabled={!canSend} onClick={() => void sendCode()}>
            {codeLabel}
          </Button>
        </div>
        {error ? (
          <p className="account-message account-message--error" role="alert" id={errorId}>
            {error}
          </p>
        ) : sentTo !== null && sentTo === phone ? (
          <p className="account-message" role="status">
            验证码已发送
          </p>
        ) : null}
        <Button variant="primary" type="submit" disabled={!canSubmit}>
          {submitLabel}
        </Button>
        <p className="account-footnote">未注册的手机号验证后自动注册</p>
      </form>
    </Modal>
  );
}
