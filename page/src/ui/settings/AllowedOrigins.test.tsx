import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp } from '../../app';
import { renderInApp } from '../../app/testing';
import { reloadAfterPendingWrites } from '../../host/reloadPage';
import { DEFAULT_SETTINGS } from '../../store';
import { AiServiceSection } from './AiServiceSection';

vi.mock('../../host/reloadPage', () => ({ reloadAfterPendingWrites: vi.fn(async () => {}) }));

const LOCAL = 'http://127.0.0.1:11434';
const app = createApp();
const { workbench } = app;
const render = renderInApp(app);

let allowed: string[];
const invoke = vi.fn(async (command: string, args: Record<string, unknown>) => {
  if (command === 'ai_origin_allow') allowed.push(args.origin as string);
  if (command === 'ai_origin_remove') allowed = allowed.filter((o) => o !== args.origin);
  if (command.startsWith('ai_origin'))
    return { allowed: [...allowed], admitted: ["'self'", 'https://api.deepseek.com'] };
  return null;
});

function desktop(on: boolean) {
  if (on) window.kestoHost = { invoke: invoke as never };
  else delete window.kestoHost;
}

beforeEach(() => {
  allowed = [];
  invoke.mockClear();
  vi.mocked(reloadAfterPendingWrites).mockClear();
  workbench.api.setState({
    settings: { ...DEFAULT_SETTINGS, aiBaseUrl: `${LOCAL}/v1`, aiModel: 'llama3', aiApiKey: 'sk-local' },
  });
  vi.spyOn(workbench, 'updateSettings').mockImplementation(async (patch) => {
    workbench.api.setState({ settings: { ...workbench.getState().settings, ...patch } });
  });
  vi.spyOn(workbench, 'setAiConnectionVerified').mockResolvedValue(true);
  vi.spyOn(workbench, 'showToast').mockImplementation(() => undefined);
  // The web view refuses the request before it leaves: fetch rejects as on a network failure.
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => Promise.reject(new TypeError('Load failed'))),
  );
});

afterEach(() => {
  cleanup();
  desktop(false);
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function pressTest() {
  fireEvent.click(screen.getByRole('button', { name: '测试' }));
  await waitFor(() => expect(workbench.showToast).toHaveBeenCalled());
}

describe('an AI address the desktop page does not admit', () => {
  it('the desktop says so and allows it after one confirmation naming the origin, then reloads', async () => {
    desktop(true);
    render(<AiServiceSection />);
    await pressTest();
    expect(workbench.showToast).toHaveBeenCalledWith('桌面版尚未允许连接该地址', 'error');
    const notice = screen.getByRole('alert');
    expect(notice.textContent).toContain(LOCAL);

    fireEvent.click(within(notice).getByRole('button', { name: '允许此地址' }));
    const confirm = await screen.findByRole('alertdialog');
    expect(confirm.textContent).toContain(`桌面版将允许连接 ${LOCAL}。`);
    expect(invoke).not.toHaveBeenCalledWith('ai_origin_allow', expect.anything());
    fireEvent.click(within(confirm).getByRole('button', { name: '允许' }));
    await waitFor(() => expect(reloadAfterPendingWrites).toHaveBeenCalledTimes(1));
    expect(invoke).toHaveBeenCalledWith('ai_origin_allow', { origin: LOCAL });
  });

  it('a plain browser keeps the network message and shows nothing of allowing', async () => {
    render(<AiServiceSection />);
    await pressTest();
    expect(workbench.showToast).toHaveBeenCalledWith(
      '网络错误：无法连接到 AI 服务，请检查网络或 Base URL',
      'error',
    );
    expect(screen.queryByRole('button', { name: '允许此地址' })).toBeNull();
    expect(screen.queryByRole('list', { name: '桌面版已允许的地址' })).toBeNull();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('plain http to another machine gets the rule instead of the button', async () => {
    desktop(true);
    act(() =>
      workbench.api.setState({
        settings: { ...workbench.getState().settings, aiBaseUrl: 'http://192.168.1.5:11434/v1' },
      }),
    );
    render(<AiServiceSection />);
    await pressTest();
    expect(screen.getByRole('alert').textContent).toContain('只能允许 https 地址');
    expect(screen.queryByRole('button', { name: '允许此地址' })).toBeNull();
  });
});

describe('the allowed origins', () => {
  it('are listed on the desktop, and one is removed after its confirmation, then the page reloads', async () => {
    desktop(true);
    allowed = [LOCAL, 'https://llm.example.org'];
    render(<AiServiceSection />);
    const list = await screen.findByRole('list', { name: '桌面版已允许的地址' });
    expect(
      within(list)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual([LOCAL, 'https://llm.example.org']);

    fireEvent.click(
      within(within(list).getAllByRole('listitem')[0]).getByRole('button', { name: '移除此地址' }),
    );
    const confirm = await screen.findByRole('alertdialog');
    expect(confirm.textContent).toContain(`移除后桌面版将不能再连接 ${LOCAL}。`);
    fireEvent.click(within(confirm).getByRole('button', { name: '移除' }));
    await waitFor(() => expect(reloadAfterPendingWrites).toHaveBeenCalledTimes(1));
    expect(invoke).toHaveBeenCalledWith('ai_origin_remove', { origin: LOCAL });
    expect(allowed).toEqual(['https://llm.example.org']);
  });
});
