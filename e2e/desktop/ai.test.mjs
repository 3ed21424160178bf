// The AI service settings in the real desktop window: the content security policy admits the
// preset providers (and, in this test build only, the fake AI service's loopback origin); any
// other address is refused before a request leaves, and the page says that the desktop window
// has not allowed it. Started by run.sh.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { startFakeAiService } from '../../tools/fake-ai/service.mjs';
import { freePort } from './pageHelpers.mjs';
import { Session, startDriver } from './webdriver.mjs';

const binary = process.env.KESTO_BIN;
const aiPort = Number(process.env.KESTO_TEST_AI_PORT);

// Page-side helpers: React listens to input and focus events, so fields are filled the way typing
// fills them, and buttons are found by their text or accessible name.
const HELPERS = `
  const byLabel = (label) => document.querySelector('[aria-label="' + label + '"]');
  const button = (text) => [...document.querySelectorAll('button')].find(
    (b) => b.getAttribute('aria-label') === text || b.textContent.trim() === text);
  const fill = (el, value) => {
    el.focus();
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  };
`;

const BUTTON_SHOWN = `((text) => [...document.querySelectorAll('button')].some(
  (b) => b.getAttribute('aria-label') === text || b.textContent.trim() === text))`;

const BUTTON_DISABLED = `((text) => [...document.querySelectorAll('button')].find(
  (b) => b.textContent.trim() === text).disabled)`;

describe('AI service in the desktop window', () => {
  let driver;
  let session;
  let fake;
  let outside;

  before(async () => {
    assert.ok(binary && existsSync(binary), `KESTO_BIN must name the test build (${binary})`);
    assert.ok(aiPort > 0, 'KESTO_TEST_AI_PORT must name the port the test build admits');
    fake = await startFakeAiService({ port: aiPort });
    outside = await startFakeAiService({ port: await freePort() });
    driver = await startDriver(await freePort());
    session = await Session.create(driver, binary);
    // A library without conversations shows the first-run screen; the list (with 设置) needs one.
    await session.waitFor('document.querySelector(".empty-state-create, .conv-item")', 60000);
    await session.execute(`document.querySelector('.empty-state-create')?.click();`);
    await session.waitFor(`${BUTTON_SHOWN}('设置')`);
  });

  after(async () => {
    await session?.close();
    driver?.stop();
    await fake?.close();
    await outside?.close();
  });

  async function testConnection(baseUrl, key) {
    await session.execute(
      `${HELPERS}
       fill(byLabel('AI 服务商'), 'custom');
       const url = byLabel('AI 服务 Base URL');
       fill(url, arguments[0]);
       url.blur();`,
      [baseUrl],
    );
    await session.waitFor(
      `document.querySelector('[aria-label="AI 服务 Base URL"]').value === ${JSON.stringify(baseUrl)}`,
    );
    // Typed, then "测试" pressed straight from the field: the press moves the focus to the button
    // (the field loses it) and clicks, as a mouse press does.
    await session.execute(`${HELPERS} fill(byLabel('API Key'), arguments[0]);`, [key]);
    await session.waitFor(`!${BUTTON_DISABLED}('测试')`);
    await session.execute(`${HELPERS} const b = button('测试'); b.focus(); b.click();`);
  }

  const toastShown = (text) =>
    session.waitFor(
      `[...document.querySelectorAll('.toast')].some((t) => t.textContent.includes(${JSON.stringify(text)}))`,
    );

  test('the fake service on the admitted origin verifies the key, which rests in the vault', async () => {
    await session.execute(`${HELPERS} button('设置').click();`);
    await session.waitFor(`${BUTTON_SHOWN}('AI 服务')`);
    await session.execute(`${HELPERS} button('AI 服务').click();`);
    await session.waitFor(`document.querySelector('[aria-label="AI 服务商"]')`);

    await testConnection(fake.baseUrl, 'sk-desktop-e2e');
    await toastShown('连接测试成功，Key 已验证');
    assert.equal(fake.traffic().at(-1)?.headers.authorization, 'Bearer sk-desktop-e2e');

    const vault = await session.invoke('ai_key_read');
    assert.equal(vault.ok, true);
    assert.deepEqual(JSON.parse(vault.value).keys['kesto-corpus'], {
      key: 'sk-desktop-e2e',
      baseUrl: fake.baseUrl,
    });
  });

  test('an address on any other origin is refused with the clear message and sends nothing', async () => {
    await testConnection(outside.baseUrl, 'sk-outside');
    await toastShown('桌面版尚未允许连接该地址');
    assert.equal(outside.traffic().length, 0);
  });
});
