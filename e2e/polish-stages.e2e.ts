import { expect, test } from '@playwright/test';
import { type FakeAiService, startFakeAiService } from '../tools/fake-ai/service.mjs';
import { openHarness } from './helpers/harness';

let ai: FakeAiService;

test.beforeAll(async () => {
  ai = await startFakeAiService();
});
test.afterAll(() => ai.close());

// Several stages follow one another within one task, faster than a frame: the window may paint
// only some of them, so the session's own record of them is read here, in the real browser.
test('the session passes every stage of a first-attempt success in order, over real HTTP', async ({
  page,
}) => {
  await openHarness(page);
  const seen = await page.evaluate(async (baseUrl) => {
    const { workbench, polish } = window.kestoHarness;
    await workbench.init();
    await workbench.createConversation('阶段');
    await workbench.updateSettings({
      aiBaseUrl: baseUrl,
      aiModel: 'fake-ok',
      aiApiKey: 'sk-fake',
      aiKeyVerified: true,
    });
    workbench.setDraft('把登录页的报错修一下');
    const { store, actions } = polish;
    const percents: number[] = [];
    store.subscribe((s) => {
      const percent = s.promptPolishSession?.progressPercent;
      if (percent !== undefined && percent !== percents.at(-1)) percents.push(percent);
    });
    actions.preparePromptPolish();
    const done = await actions.requestPromptPolish();
    return { done, percents, stage: store.getState().promptPolishSession?.progressStage };
  }, ai.baseUrl);

  expect(seen).toEqual({ done: true, percents: [0, 10, 20, 55, 95, 100], stage: 'editable' });
});
