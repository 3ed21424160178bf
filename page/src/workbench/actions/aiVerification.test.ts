import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settingsRepo } from '../../store';
import type { WorkbenchStore } from '../store';
import { freshWorkbench } from '../testSupport';

const BASE = 'https://api.example.test/v1';
const conn = { baseUrl: BASE, model: 'm-1', apiKey: 'sk-1' };
let wb: WorkbenchStore;

beforeEach(async () => {
  wb = await freshWorkbench();
  await wb.init();
  await wb.updateSettings({ aiBaseUrl: BASE, aiModel: 'm-1', aiApiKey: 'sk-1' });
});

afterEach(() => vi.restoreAllMocks());

describe('setAiConnectionVerified', () => {
  it('records the mark in the database and in the state for the exact saved combination', async () => {
    expect(await wb.setAiConnectionVerified(conn, true, wb.getState().dbEpoch)).toBe(true);
    expect(wb.getState().settings.aiKeyVerified).toBe(true);
    expect((await settingsRepo.get()).aiKeyVerified).toBe(true);
  });

  it.each([
    ['another epoch', conn, 1],
    ['the address written differently (compared exactly)', { ...conn, baseUrl: `${BASE}/` }, 0],
    ['another model', { ...conn, model: 'm-2' }, 0],
  ])('refuses %s and changes nothing', async (_what, connection, epochShift) => {
    const epoch = wb.getState().dbEpoch + epochShift;
    expect(await wb.setAiConnectionVerified(connection, true, epoch)).toBe(false);
    expect(wb.getState().settings.aiKeyVerified).toBe(false);
    expect((await settingsRepo.get()).aiKeyVerified).toBe(false);
  });

  it('a key changed while the mark is being written leaves the state alone', async () => {
    const write = settingsRepo.setAiVerification;
    vi.spyOn(settingsRepo, 'setAiVerification').mockImplementation(async (...args) => {
      const written = await write(...args);
      wb.api.setState({ settings: { ...wb.getState().settings, aiApiKey: 'sk-2' } });
      return written;
    });
    expect(await wb.setAiConnectionVerified(conn, true, wb.getState().dbEpoch)).toBe(false);
    expect(wb.getState().settings.aiKeyVerified).toBe(false);
  });
});
