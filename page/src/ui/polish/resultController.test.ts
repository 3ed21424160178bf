import { describe, expect, it, vi } from 'vitest';
import type { PromptPolishSession } from '../../polish/polishStore';
import { createResultController, type ResultCommitPort } from './resultController';

function port(outcome: boolean, sessionError: string | null = null) {
  const fake = {
    getSession: () => ({ error: sessionError }) as PromptPolishSession,
    setPolishedPrompt: vi.fn(),
    sendPolishedPrompt: vi.fn(async () => outcome),
    parkPolishedPrompt: vi.fn(async () => outcome),
    closeCompose: vi.fn(),
  } satisfies ResultCommitPort;
  return fake;
}

describe('the result editor controller', () => {
  it('hands every edit to the session and asks before closing an edited result', () => {
    const p = port(true);
    const ctl = createResultController(p, '结果');
    ctl.setText('改过的结果');
    expect(p.setPolishedPrompt).toHaveBeenLastCalledWith('改过的结果');

    ctl.requestClose();
    expect(ctl.state.getState().confirmDiscard).toBe(true);
    expect(p.closeCompose).not.toHaveBeenCalled();
    ctl.confirmDiscard();
    expect(p.closeCompose).toHaveBeenCalledTimes(1);

    ctl.reset('新结果');
    ctl.requestClose();
    expect(p.closeCompose).toHaveBeenCalledTimes(2);
  });

  it('refuses a blank text without calling the session', async () => {
    const p = port(true);
    const ctl = createResultController(p, '结果');
    ctl.setText('  \n ');
    await ctl.submit('send');
    expect(ctl.state.getState().error).toBe('润色结果不能为空');
    expect(p.sendPolishedPrompt).not.toHaveBeenCalled();
  });

  it('closes after a commit and keeps the text with the session error after a failure', async () => {
    const ok = port(true);
    const done = createResultController(ok, '结果');
    await done.submit('park');
    expect(ok.parkPolishedPrompt).toHaveBeenCalled();
    expect(ok.closeCompose).toHaveBeenCalled();

    const failing = port(false, '来源会话已删除，无法提交润色结果');
    const ctl = createResultController(failing, '结果');
    const running = ctl.submit('send');
    // While the send runs, edits and closing are ignored.
    ctl.setText('别的');
    ctl.requestClose();
    await running;
    expect(ctl.state.getState()).toMatchObject({
      text: '结果',
      busy: null,
      error: '来源会话已删除，无法提交润色结果',
      confirmDiscard: false,
    });
    expect(failing.closeCompose).not.toHaveBeenCalled();
  });
});
