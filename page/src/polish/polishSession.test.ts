// @vitest-environment node
// Node's own fetch and AbortSignal: the session talks to the fake AI service over real loopback HTTP.
import { type AddressInfo, createServer } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { type FakeAiService, startFakeAiService } from '../../../tools/fake-ai/service.mjs';
import { createOriginAdmission } from './originAdmission';
import { REPLACEMENT_STALE_MESSAGE } from './polishSession';
import { polishBench, readyBench, SOURCE, toastsOf } from './polishSession.fixtures';

let service: FakeAiService;

beforeAll(async () => {
  service = await startFakeAiService({ slowMs: 400 });
});
afterAll(() => service.close());
afterEach(() => {
  service.reset();
  vi.unstubAllGlobals();
});

/** The texts the fake service was asked to polish, in order. */
function polishedTexts(): string[] {
  return service.traffic().map((r) => {
    const user = r.body.messages?.find((m) => m.role === 'user')?.content as string;
    return user.split('\n').slice(2, -1).join('\n');
  });
}

describe('a polish request', () => {
  it.each([
    ['fake-ok', [0, 10, 20, 55, 95, 100]],
    ['fake-retry', [0, 10, 20, 55, 65, 85, 95, 100]],
  ])('%s moves through the stages %j and leaves an editable result', async (model, expected) => {
    const bench = await polishBench(service, model);
    const seen: number[] = [];
    bench.store.subscribe((s) => {
      const percent = s.promptPolishSession?.progressPercent;
      if (percent !== undefined && percent !== seen.at(-1)) seen.push(percent);
    });

    expect(bench.polish.preparePromptPolish()).toEqual({
      disposition: 'start-new',
      sourceConversationId: bench.source.id,
      isSourceConversationActive: true,
    });
    expect(await bench.polish.requestPromptPolish()).toBe(true);

    expect(seen).toEqual(expected);
    expect(bench.session()).toMatchObject({
      requestId: 1,
      status: 'ready',
      result: `**需求描述：**\n\n${SOURCE.trim()}`,
      progressStage: 'editable',
      progressLabel: '结果可编辑',
      sourceText: SOURCE,
      fixedContentSnapshot: '只改必要的代码',
      resetDraftValue: '\n'.repeat(8),
    });
    expect(bench.store.getState().composeOpen).toBe(true);
  });

  it('a failure keeps its stage percentage; the retry re-sends the same text for the same conversation', async () => {
    const bench = await polishBench(service, 'fake-503');
    bench.polish.preparePromptPolish();
    expect(await bench.polish.requestPromptPolish()).toBe(false);
    expect(bench.session()).toMatchObject({
      requestId: 1,
      status: 'error',
      error: '请求失败（HTTP 503）：AI 服务暂时不可用，请稍后重试',
      progressPercent: 85,
      progressStage: 'failed',
      progressLabel: '润色失败',
    });

    // The user moves on, edits another draft and fixes the model before pressing "重新润色".
    await bench.wb.selectConversation(bench.other.id);
    bench.wb.setDraft('别的草稿');
    await bench.wb.updateSettings({ aiModel: 'fake-ok', aiKeyVerified: true });
    expect(await bench.polish.requestPromptPolish()).toBe(true);

    expect(polishedTexts().at(-1)).toBe(SOURCE);
    expect(bench.session()).toMatchObject({
      requestId: 2,
      status: 'ready',
      conversationId: bench.source.id,
      fixedContentSnapshot: '只改必要的代码',
    });
  });

  it('a polish the page policy refuses names the origin to allow; once the service is reached it is gone', async () => {
    const bench = await polishBench(service, 'fake-ok');
    // Nothing listens on the closed port, so the request fails before any answer, as a refused one does.
    const closedPort = await new Promise<number>((resolve) => {
      const probe = createServer().listen(0, '127.0.0.1', () => {
        const { port } = probe.address() as AddressInfo;
        probe.close(() => resolve(port));
      });
    });
    const origins = createOriginAdmission({
      available: () => true,
      list: async () => ({ allowed: [], admitted: ["'self'", new URL(service.baseUrl).origin] }),
      allow: async () => ({ allowed: [], admitted: [] }),
      remove: async () => ({ allowed: [], admitted: [] }),
      reload: async () => {},
      keepNote: () => {},
      takeNote: () => null,
    });
    bench.env.explainFailure = (error, connection) => origins.explain(error, connection.baseUrl);
    await bench.wb.updateSettings({
      aiBaseUrl: `http://127.0.0.1:${closedPort}/v1`,
      aiApiKey: 'sk-test',
      aiKeyVerified: true,
    });

    bench.polish.preparePromptPolish();
    expect(await bench.polish.requestPromptPolish()).toBe(false);
    expect(bench.session()).toMatchObject({
      status: 'error',
      error: '桌面版尚未允许连接该地址',
      refusedOrigin: `http://127.0.0.1:${closedPort}`,
    });

    await bench.wb.updateSettings({ aiBaseUrl: service.baseUrl, aiApiKey: 'sk-test', aiKeyVerified: true });
    expect(await bench.polish.requestPromptPolish()).toBe(true);
    expect(bench.session().refusedOrigin ?? null).toBeNull();
  });

  it('a second "AI优化" while polishing only shows the window; cancelling ends it and the next press starts afresh', async () => {
    const bench = await polishBench(service, 'fake-slow');
    bench.polish.preparePromptPolish();
    const running = bench.polish.requestPromptPolish();
    await vi.waitFor(() => expect(service.traffic()).toHaveLength(1));
    bench.polish.closeCompose();

    expect(bench.polish.preparePromptPolish().disposition).toBe('resume-current');
    expect(await bench.polish.requestPromptPolish()).toBe(true);
    expect(bench.store.getState().composeOpen).toBe(true);

    bench.polish.cancelPromptPolish();
    expect(await running).toBe(false);
    expect(service.traffic()).toHaveLength(1);
    expect(bench.session()).toMatchObject({
      status: 'cancelled',
      progressStage: 'cancelled',
      progressLabel: '已取消',
    });

    await bench.wb.updateSettings({ aiModel: 'fake-ok', aiKeyVerified: true });
    expect(bench.polish.preparePromptPolish().disposition).toBe('start-new');
    expect(await bench.polish.requestPromptPolish()).toBe(true);
    expect(bench.session().requestId).toBe(2);
  });

  it('a ready result is reopened for an unchanged draft and offered for replacement for another draft', async () => {
    const bench = await readyBench(service);
    bench.polish.closeCompose();
    expect(bench.polish.preparePromptPolish().disposition).toBe('resume-current');

    await bench.wb.selectConversation(bench.other.id);
    bench.wb.setDraft('另一个对话的草稿');
    expect(bench.polish.preparePromptPolish()).toEqual({
      disposition: 'confirm-replace',
      sourceConversationId: bench.source.id,
      isSourceConversationActive: false,
    });
    expect(bench.store.getState()).toMatchObject({
      composeOpen: false,
      promptPolishReplacement: {
        requestId: 1,
        conversationId: bench.other.id,
        sourceText: '另一个对话的草稿',
      },
    });

    // The draft changes before the offer is taken: the old result stays, nothing is sent.
    bench.wb.setDraft('又改了');
    expect(await bench.polish.replacePromptPolish()).toBe(false);
    expect(toastsOf(bench.wb)).toContainEqual([REPLACEMENT_STALE_MESSAGE, 'info']);
    expect(bench.store.getState().promptPolishReplacement).toBeNull();
    expect(bench.session().requestId).toBe(1);

    bench.polish.preparePromptPolish();
    expect(await bench.polish.replacePromptPolish()).toBe(true);
    expect(bench.session()).toMatchObject({
      requestId: 2,
      conversationId: bench.other.id,
      sourceText: '又改了',
    });
  });
});
