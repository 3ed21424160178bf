// In-page probe of how long the page's own thread is held: a chain of zero-delay message-port
// ticks, each noting the gap since the one before. A gap is the longest stretch in which nothing
// else (a key press, a paint) could have run. Works alike in Chromium and WebKitGTK, which does
// not report long stretches of its own.

/** Installs `window.__blocking` with start() and stop() → the longest gap in ms. */
export function installBlockingProbe() {
  let running = false;
  let last = 0;
  let longest = 0;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    if (!running) return;
    const at = performance.now();
    longest = Math.max(longest, at - last);
    last = at;
    channel.port2.postMessage(0);
  };
  window.__blocking = {
    start() {
      running = true;
      longest = 0;
      last = performance.now();
      channel.port2.postMessage(0);
    },
    stop() {
      running = false;
      return Math.max(longest, performance.now() - last);
    },
  };
}
