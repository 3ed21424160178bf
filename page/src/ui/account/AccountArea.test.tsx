import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountActions } from '../../account/accountClient';
import { type AccountState, initialAccountState } from '../../account/accountStore';
import { AccountHttpError } from '../../account/errors';
import { createApp, initialWorkbenchState } from '../../app';
import { renderInApp } from '../../app/testing';
import { DEFAULT_SETTINGS, now, type Settings } from '../../store';
import { CloudSyncGroup } from '../settings/CloudSyncGroup';
import { lastSyncText } from '../settings/syncTime';
import { AccountArea } from './AccountArea';

function stubActions(overrides: Partial<AccountActions> = {}): AccountActions {
  return {
    initAccount: vi.fn(async () => undefined),
    accountSendSms: vi.fn(async () => undefined),
    accountLoginSms: vi.fn(async () => undefined),
    accountCancelSmsLogin: vi.fn(),
    accountUpdateDisplayName: vi.fn(async () => undefined),
    accountLogout: vi.fn(async () => undefined),
    ...overrides,
  };
}

const USER = { id: 'u', centralUserId: 'cu', phone: '13800138000', email: '', nickname: '' };

const app = createApp();
const render = renderInApp(app);

function setAccount({ settings, ...account }: Partial<AccountState> & { settings?: Settings }) {
  act(() => {
    app.workbench.api.setState({
      ...initialWorkbenchState(),
      ready: true,
      settings: settings ?? { ...DEFAULT_SETTINGS },
    });
    app.account.store.setState({ ...initialAccountState(), ...account });
  });
}

beforeEach(() => setAccount({ accountStatus: 'anonymous' }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the account area', () => {
  it.each([
    [{ accountStatus: 'authed', accountUser: { ...USER, nickname: '  墨栈 ' } }, '墨栈', '墨'],
    [{ accountStatus: 'authed', accountUser: { ...USER, nickname: ' ' } }, '13800138000', '1'],
    [
      { accountStatus: 'authed', accountUser: { ...USER, phone: '', email: 'ink@example.com' } },
      'ink@example.com',
      'I',
    ],
    [{ accountStatus: 'authed', accountUser: { ...USER, phone: '' } }, '用户', '用'],
  ] as const)('shows the signed-in user as %#', (patch, label, avatar) => {
    setAccount(patch as Partial<AccountState>);
    render(<AccountArea actions={stubActions()} showToast={vi.fn()} />);
    const button = screen.getByRole('button', { name: '打开用户资料' });
    expect(button.textContent).toBe(`${avatar}${label}`);
  });

  it('shows a start-up failure as a retry, "…" while loading, and a login button otherwise', () => {
    const actions = stubActions();
    setAccount({ accountStatus: 'loading', accountStorageError: '暂无法验证登录状态，点击重试' });
    const { container } = render(<AccountArea actions={actions} showToast={vi.fn()} />);
    fireEvent.click(screen.getByRole('button', { name: '暂无法验证登录状态，点击重试' }));
    expect(actions.initAccount).toHaveBeenCalledOnce();
    setAccount({ accountStatus: 'loading' });
    expect(container.textContent).toBe('…');
    setAccount({ accountStatus: 'anonymous' });
    expect(screen.getByRole('button').textContent).toBe('?登录');
  });
});

describe('the login dialog', () => {
  function openLogin(actions: AccountActions) {
    render(<AccountArea actions={actions} showToast={vi.fn()} />);
    fireEvent.click(screen.getByRole('button', { name: '登录' }));
    return {
      phone: screen.getByRole('textbox', { name: '手机号' }) as HTMLInputElement,
      code: screen.getByRole('textbox', { name: '验证码' }) as HTMLInputElement,
      send: () => screen.getByRole('button', { name: /获取验证码|秒后重发|发送中/ }),
      submit: () =>
        within(screen.getByRole('dialog')).getByRole('button', { name: /^(登录|登录中…|重试保存)$/ }),
    };
  }

  it('keeps only digits, cuts them to length, and cancels a pending login on every change', async () => {
    const actions = stubActions();
    const { phone, code } = openLogin(actions);
    await waitFor(() => expect(document.activeElement).toBe(phone));
    fireEvent.change(phone, { target: { value: '1a38-0013 80001234' } });
    expect(phone.value).toBe('13800138000');
    fireEvent.change(code, { target: { value: '12x34567' } });
    expect(code.value).toBe('123456');
    fireEvent.change(phone, { target: { value: '13800138001' } });
    expect(code.value).toBe('');
    expect(actions.accountCancelSmsLogin).toHaveBeenCalledTimes(3);
  });

  it('counts the resend wait down from 60 and shows the service refusal', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    const actions = stubActions({
      accountLoginSms: vi.fn(async () => {
        throw new AccountHttpError('invalid_code', 200, 'invalid_code');
      }),
    });
    const ui = openLogin(actions);
    expect(ui.send()).toHaveProperty('disabled', true);
    fireEvent.change(ui.phone, { target: { value: '13800138000' } });
    await act(async () => fireEvent.click(ui.send()));
    expect(actions.accountSendSms).toHaveBeenCalledWith('13800138000');
    expect(ui.send().textContent).toBe('60 秒后重发');
    expect(screen.getByRole('status').textContent).toBe('验证码已发送');
    act(() => vi.advanceTimersByTime(1000));
    expect(ui.send().textContent).toBe('59 秒后重发');
    act(() => vi.advanceTimersByTime(58_250));
    expect(ui.send().textContent).toBe('1 秒后重发');
    expect(ui.send()).toHaveProperty('disabled', true);
    act(() => vi.advanceTimersByTime(750));
    expect(ui.send().textContent).toBe('获取验证码');
    expect(ui.send()).toHaveProperty('disabled', false);

    fireEvent.change(ui.code, { target: { value: '000000' } });
    await act(async () => fireEvent.click(ui.submit()));
    expect(screen.getByRole('alert').textContent).toBe('验证码错误或已过期，请重新获取');
  });

  it('offers "重试保存" after a refused token save and closes after a login', async () => {
    let attempt = 0;
    const actions = stubActions({
      accountLoginSms: vi.fn(async () => {
        attempt += 1;
        if (attempt === 1) throw new Error('登录状态保存失败，请重试');
      }),
    });
    const ui = openLogin(actions);
    fireEvent.change(ui.phone, { target: { value: '13800138000' } });
    fireEvent.change(ui.code, { target: { value: '123456' } });
    await act(async () => fireEvent.submit(ui.code.form as HTMLFormElement));
    expect(ui.submit().textContent).toBe('重试保存');
    await act(async () => fireEvent.click(ui.submit()));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the profile dialog', () => {
  it('checks the name before sending, saves it, and logs out with a toast', async () => {
    setAccount({ accountStatus: 'authed', accountUser: { ...USER, nickname: ' 旧名 ' } });
    const actions = stubActions();
    const showToast = vi.fn();
    render(<AccountArea actions={actions} showToast={showToast} />);
    fireEvent.click(screen.getByRole('button', { name: '打开用户资料' }));
    const name = screen.getByRole('textbox', { name: '用户名' }) as HTMLInputElement;
    expect(name.value).toBe('旧名');
    expect(screen.getByDisplayValue('13800138000')).toHaveProperty('readOnly', true);

    fireEvent.change(name, { target: { value: 'x'.repeat(33) } });
    fireEvent.keyDown(name, { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toBe('用户名长度不能超过 32 个字符');
    expect(actions.accountUpdateDisplayName).not.toHaveBeenCalled();

    fireEvent.change(name, { target: { value: '  新名  ' } });
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '保存' })));
    expect(actions.accountUpdateDisplayName).toHaveBeenCalledWith('新名');
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '打开用户资料' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '退出当前登录' })));
    expect(showToast).toHaveBeenCalledWith('已登出', 'info');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the cloud sync group', () => {
  const lastSync = new Date(2026, 11, 30, 9, 5).getTime();
  it.each([
    [
      { accountStatus: 'anonymous', lastSyncedAt: lastSync },
      false,
      true,
      ['请先登录'],
      '登录后可开启',
      false,
    ],
    [
      { accountStatus: 'authed', syncStatus: 'error', lastSyncedAt: lastSync },
      true,
      false,
      ['同步失败', lastSyncText(lastSync, now())],
      '开启后',
      true,
    ],
    [{ accountStatus: 'authed', syncStatus: 'syncing' }, true, false, ['同步中…'], '开启后', false],
    [
      { accountStatus: 'authed', syncStatus: 'synced', lastSyncedAt: lastSync },
      true,
      false,
      ['已同步', lastSyncText(lastSync, now())],
      '开启后',
      false,
    ],
  ] as const)('%j', async (patch, on, disabled, notes, footnote, offersSyncNow) => {
    setAccount({
      ...patch,
      settings: { ...DEFAULT_SETTINGS, cloudSyncEnabled: true },
    });
    const setCloudSyncEnabled = vi.fn(async () => undefined);
    const syncNow = vi.fn(async () => undefined);
    const { container } = render(<CloudSyncGroup actions={{ setCloudSyncEnabled, syncNow }} />);
    const toggle = screen.getByRole('switch', { name: '实时同步到云端' });
    expect(toggle.getAttribute('aria-checked')).toBe(String(on));
    expect(toggle).toHaveProperty('disabled', disabled);
    expect([...container.querySelectorAll('.sync-status')].map((n) => n.textContent)).toEqual(notes);
    expect(container.textContent).toContain(footnote);
    const button = screen.queryByRole('button', { name: '立即同步' });
    expect(button !== null).toBe(offersSyncNow);
    if (button) await act(async () => fireEvent.click(button));
    expect(syncNow).toHaveBeenCalledTimes(offersSyncNow ? 1 : 0);
    fireEvent.click(toggle);
    expect(setCloudSyncEnabled).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });

  it.each([
    [new Date(2027, 0, 5, 9, 7), new Date(2027, 0, 5, 23, 59), '上次同步 09:07'],
    [new Date(2027, 0, 4, 23, 59), new Date(2027, 0, 5, 0, 1), '上次同步 1月4日 23:59'],
    [new Date(2026, 11, 31, 8, 0), new Date(2027, 0, 1, 8, 0), '上次同步 2026年12月31日 08:00'],
  ])('the last sync at %s, seen at %s, reads %s', (at, seen, text) => {
    expect(lastSyncText(at.getTime(), seen.getTime())).toBe(text);
  });
});
