// A small W3C WebDriver client for WebKitWebDriver driving the real desktop host.
import { spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

// `env` is what the driver, and so the program it starts, runs with (default: this process's).
export async function startDriver(port, env = process.env) {
  const proc = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'ignore', 'pipe'], env });
  let log = '';
  proc.stderr.on('data', (chunk) => {
    log += chunk;
  });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      const res = await fetch(`${base}/status`);
      if (res.ok) return { base, stop: () => proc.kill(), log: () => log };
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  proc.kill();
  throw new Error(`WebKitWebDriver did not start: ${log}`);
}

async function call(method, url, body) {
  const res = await fetch(url, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  const data = text ? JSON.parse(text) : {};
  if (!res.ok) {
    const err = new Error(`${method} ${url}: ${data.value?.error} ${data.value?.message}`);
    err.webdriver = data.value;
    throw err;
  }
  return data.value;
}

export class Session {
  static async create(driver, binary) {
    const value = await call('POST', `${driver.base}/session`, {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } },
      },
    });
    const session = new Session(driver, value.sessionId);
    await session.waitFor('document.readyState === "complete"');
    return session;
  }

  constructor(driver, id) {
    this.url = `${driver.base}/session/${id}`;
  }

  /** Timeouts in ms: { script, pageLoad, implicit }. */
  setTimeouts(timeouts) {
    return call('POST', `${this.url}/timeouts`, timeouts);
  }

  execute(script, args = []) {
    return call('POST', `${this.url}/execute/sync`, { script, args });
  }

  executeAsync(script, args = []) {
    return call('POST', `${this.url}/execute/async`, { script, args });
  }

  // Runs window.kestoHost.invoke in the page; answers {ok, value} or {ok: false, error, type}.
  invoke(command, args) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.kestoHost.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, type: typeof error }));`,
      [command, args],
    );
  }

  async waitFor(expression, timeoutMs = 15000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      try {
        if (await this.execute(`return !!(${expression});`)) return;
      } catch {
        // the page may be between documents
      }
      if (Date.now() > until) throw new Error(`timed out waiting for ${expression}`);
      await sleep(100);
    }
  }

  currentUrl() {
    return call('GET', `${this.url}/url`);
  }

  setWindowRect(rect) {
    return call('POST', `${this.url}/window/rect`, rect);
  }

  windowRect() {
    return call('GET', `${this.url}/window/rect`);
  }

  switchToFrame(id) {
    return call('POST', `${this.url}/frame`, { id });
  }

  findElement(css) {
    return call('POST', `${this.url}/element`, { using: 'css selector', value: css });
  }

  // The element reference as the protocol names it, for calls on one element.
  static elementId(element) {
    return element['element-6066-11e4-a52e-4f735466cecf'];
  }

  // For a file input, the text is the path of the file to pick.
  sendKeys(element, text) {
    return call('POST', `${this.url}/element/${Session.elementId(element)}/value`, { text });
  }

  async close() {
    try {
      await call('DELETE', this.url);
    } catch {
      // already gone
    }
  }
}
