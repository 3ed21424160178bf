// A local AI service in the real desktop window: its loopback origin is refused by the page's
// content security policy with the clear message, allowed from that message (the page reloads
// and keeps the draft), tested and used for a polish, then removed again. The fake service
// listens on a port of its own, not the one this test build admits, so the policy really
// refuses it first. Started by run.sh.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { startFakeAiService } from '../../tools/fake-ai/service.mjs';
import { Session, startDriver } from './webdriver.mjs';

const binary = process.env.KESTO_BIN;
const admittedTestPort = Number(process.env.KESTO_TEST_AI_PORT);
const REFUSED = '桌面版尚未允许连接该地址';
const DRAFT = 'Please tidy up this local model prompt';

async function freePort() {
  for (;;) {
    const server = createServer();
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    await new Promise((resolve) => server.close(resolve));
    if (port !== admittedTestPort) return port;
  }
}

// Page-side helpers: React listens to input and focus events, so fields are filled the way typing
// fills them; buttons are found by their text or accessible name.
const HELPERS = `
  const byLabel = (label) => document.querySelector('[aria-label="' + label + '"]');
  const buttons = (root = document) => [...root.querySelectorAll('button')];
  const button = (text, root = document) => buttons(root).find(
    (b) => b.getAttribute('aria-label') === text || b.textContent.trim() === text);
  const fill = (el, value) => {
    el.focus();
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  };
`;
const shown = (text) =>
  `[...document.querySelectorAll('button')].some((b) => b.getAttribute('aria-label') === ${JSON.stringify(text)} || b.textContent.trim() === ${JSON.stringify(text)})`;
const composerText = `(document.querySelector('.composer .cm-content')?.textContent ?? '')`;

describe('a local AI service allowed in the desktop window', () => {
  let driver;
  let session;
  let fake;
  let origin;

  before(async () => {
    assert.ok(binary && existsSync(binary), `KESTO_BIN must name the test build (${binary})`);
    fake = await startFakeAiService({ port: await freePort() });
    origin = new URL(fake.baseUrl).origin;
    driver = await startDriver(await freePort());
    session = await Session.create(driver, binary);
    await session.waitFor('document.querySelector(".empty-state-create, .conv-item")', 60000);
    await session.execute(`document.querySelector('.empty-state-create')?.click();`);
    await session.waitFor(shown('设置'));
  });

  after(async () => {
    await session?.close();
    driver?.stop();
    await fake?.close();
  });

  async function openAiSettings() {
    await session.waitFor(shown('设置'), 30000);
    await session.execute(`${HELPERS} button('设置').click();`);
    await session.waitFor(shown('AI 服务'));
    await session.execute(`${HELPERS} button('AI 服务').click();`);
    await session.waitFor(`document.querySelector('[aria-label="AI 服务商"]')`);
  }

  async function closeSettings() {
    await session.execute(`${HELPERS} button('关闭', document.querySelector('[role="dialog"]')).click();`);
    await session.waitFor(`!document.querySelector('[aria-label="AI 服务商"]')`);
  }

  async function pressTest() {
    await session.waitFor(
      `!([...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '测试')?.disabled ?? true)`,
    );
    await session.execute(`${HELPERS} const b = button('测试'); b.focus(); b.click();`);
  }

  const toastShown = (text) =>
    session.waitFor(
      `[...document.querySelectorAll('.toast')].some((t) => t.textContent.includes(${JSON.stringify(text)}))`,
      30000,
    );
  const clearToasts = () => session.waitFor(`document.querySelectorAll('.toast').length === 0`, 15000);

  // Confirms the open confirm dialog with `label` and waits for the page to load anew. With
  // `typed`, that text goes into the composer in the same moment, so its save is still pending
  // when the page reloads.
  async function confirmAndAwaitReload(label, named, typed = '') {
    await session.waitFor(`document.querySelector('[role="alertdialog"]')`);
    const message = await session.execute(
      `return document.querySelector('[role="alertdialog"]').textContent;`,
    );
    assert.ok(message.includes(named), `the confirmation names ${named}: ${message}`);
    await session.execute(`window.kestoBeforeReload = true;`);
    await session.execute(
      `${HELPERS}
       if (arguments[1]) {
         const editor = document.querySelector('.composer .cm-content');
         editor.focus();
         document.execCommand('insertText', false, arguments[1]);
       }
       button(arguments[0], document.querySelector('[role="alertdialog"]')).click();`,
      [label, typed],
    );
    await session.waitFor(
      `!window.kestoBeforeReload && document.querySelector('.composer .cm-content')`,
      60000,
    );
  }

  test('refused with the clear message, allowed, reloaded with the draft kept, tested and used', async () => {
    // Entered as the editor receives text input.
    await session.execute(
      `const editor = document.querySelector('.composer .cm-content');
       editor.focus();
       document.execCommand('insertText', false, arguments[0]);`,
      [DRAFT],
    );
    await session.waitFor(`${composerText}.includes(${JSON.stringify(DRAFT)})`);

    await openAiSettings();
    await session.execute(
      `${HELPERS}
       fill(byLabel('AI 服务商'), 'custom');
       const url = byLabel('AI 服务 Base URL');
       fill(url, arguments[0]);
       url.blur();`,
      [fake.baseUrl],
    );
    await session.waitFor(
      `document.querySelector('[aria-label="AI 服务 Base URL"]').value === ${JSON.stringify(fake.baseUrl)}`,
    );
    await session.execute(`${HELPERS} fill(byLabel('API Key'), 'sk-local-e2e');`);
    await pressTest();
    await toastShown(REFUSED);
    const notice = await session.execute(
      `return document.querySelector('.ai-origin-notice')?.textContent ?? '';`,
    );
    assert.ok(notice.includes(REFUSED) && notice.includes(origin), notice);
    assert.equal(fake.traffic().length, 0, 'the refused request never left the page');

    await session.execute(
      `${HELPERS} button('允许此地址', document.querySelector('.ai-origin-notice')).click();`,
    );
    await confirmAndAwaitReload('允许', origin, 'Right away. ');
    await toastShown(`已允许连接 ${origin}`);
    // The editor took the caret back where it was, so the late text lands in front.
    const kept = await session.execute(`return ${composerText};`);
    assert.ok(
      kept.includes('Right away. ') && kept.includes(DRAFT),
      `the draft survives the reload: ${kept}`,
    );

    const listed = await session.invoke('ai_origins_list');
    assert.equal(listed.ok, true);
    assert.deepEqual(listed.value.allowed, [origin]);
    assert.ok(listed.value.admitted.includes(origin), 'the reloaded document admits the origin');

    await openAiSettings();
    const row = await session.execute(
      `return document.querySelector('[aria-label="桌面版已允许的地址"]')?.textContent ?? '';`,
    );
    assert.equal(row, origin);
    await clearToasts();
    await pressTest();
    await toastShown('连接测试成功，Key 已验证');
    assert.equal(fake.traffic().at(-1)?.headers.authorization, 'Bearer sk-local-e2e');
    await closeSettings();

    await session.waitFor(`!document.querySelector('[aria-label="AI优化"]').disabled`);
    await session.execute(`document.querySelector('[aria-label="AI优化"]').click();`);
    await session.waitFor(
      `[...document.querySelectorAll('[role="dialog"] .cm-content')].some((el) => el.textContent.includes('需求描述：') && el.textContent.includes(${JSON.stringify(DRAFT)}))`,
      60000,
    );
    const chats = fake.traffic().filter((r) => r.body?.max_tokens === undefined);
    assert.ok(
      chats.at(-1)?.body.messages.some((m) => m.content.includes(DRAFT)),
      'the polish sent the draft',
    );
    await session.execute(`${HELPERS} button('最小化 AI 润色窗口').click();`);
  });

  test('removed again, a polish and the next test fail with the clear message', async () => {
    await openAiSettings();
    await session.execute(
      `${HELPERS} button('移除此地址', document.querySelector('[aria-label="桌面版已允许的地址"]')).click();`,
    );
    await confirmAndAwaitReload('移除', origin);
    await toastShown(`已移除 ${origin}`);
    assert.deepEqual((await session.invoke('ai_origins_list')).value.allowed, []);
    const before = fake.traffic().length;

    // The key is still marked verified, so a polish starts, and the policy refuses it.
    await session.waitFor(`!document.querySelector('[aria-label="AI优化"]').disabled`);
    await session.execute(`document.querySelector('[aria-label="AI优化"]').click();`);
    await session.waitFor(`document.querySelector('.polish-error')`, 30000);
    const failure = await session.execute(`return document.querySelector('.polish-error').textContent;`);
    assert.equal(failure, `${REFUSED}：${origin}`);
    assert.equal(await session.execute(`return ${shown('允许此地址')};`), true);
    await session.execute(`${HELPERS} button('最小化 AI 润色窗口').click();`);

    await openAiSettings();
    assert.equal(
      await session.execute(`return !!document.querySelector('[aria-label="桌面版已允许的地址"]');`),
      false,
    );
    await pressTest();
    await toastShown(REFUSED);
    assert.equal(fake.traffic().length, before, 'the refused request never left the page');
  });
});
