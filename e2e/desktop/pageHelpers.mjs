// Shared by the desktop tests: a free loopback port, and the helpers that run inside the web view
// to find and use form controls (React inputs need the native value setter and an input event).
import { createServer } from 'node:http';

export async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/** Page-side source: textOf, byName(role, name, within), fill(name, value) and press(name). */
export const FORM_HELPERS = `
  const textOf = (el) => {
    const copy = el.cloneNode(true);
    for (const hidden of copy.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
    return copy.textContent.trim();
  };
  const byName = (role, name, within = document) =>
    [...within.querySelectorAll(role === 'button' ? 'button' : 'input')]
      .find((el) => (el.getAttribute('aria-label') ?? textOf(el)) === name);
  const fill = (name, value) => {
    const input = byName('input', name);
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const press = (name) => byName('button', name).click();
`;

/**
 * Signs in through the login dialog of a page whose account area is showing: asks for a code for
 * `phone`, reads it from the test service and enters it. `page` is a WebDriver session, or anything
 * with the same execute(script) and waitFor(expression); answers the code.
 */
export async function signInThroughDialog(page, service, phone) {
  await page.execute(`${FORM_HELPERS} press('登录');`);
  await page.waitFor(`(() => { ${FORM_HELPERS} return byName('input', '手机号'); })()`);
  await page.execute(`${FORM_HELPERS} fill('手机号', '${phone}'); press('获取验证码');`);
  await page.waitFor(`document.body.textContent.includes('验证码已发送')`);
  const code = await service.codeFor(phone);
  await page.execute(`${FORM_HELPERS} fill('验证码', '${code}');
    [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === '登录').click();`);
  return code;
}
