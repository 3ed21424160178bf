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
