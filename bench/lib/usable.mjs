// "First usable screen", watched from outside the page so the page cannot claim it early: the
// composer of the active conversation can be typed into beside the list, or (empty library) the
// "新建对话" button of the empty state answers a click. A button drawn before the page's script
// has attached its handler does not count, so the button must carry React's click handler.
//
// `watchUsableScreen` is serialised into the page (Chromium: an init script before any page
// script; the desktop host: its page probe, which runs at the load event). It records on
// `window.__kestoUsable`: `at` (performance.now() when the DOM first held a usable screen),
// `painted` (the frame after it) and `kind` ('composer' or 'empty'); `atLoad` is true when the
// screen was already usable when the watcher was installed (then `at` is only an upper bound).
export function watchUsableScreen() {
  if (window.__kestoUsable) return;
  const state = { at: null, painted: null, kind: null, atLoad: false };
  window.__kestoUsable = state;
  const answersClick = (el) =>
    Object.keys(el).some((k) => k.startsWith('__reactProps$') && typeof el[k]?.onClick === 'function');
  const usable = () => {
    const editor = document.querySelector('.cm-content');
    if (editor?.isContentEditable && document.querySelector('.conv-item')) return 'composer';
    for (const b of document.querySelectorAll('.empty-state button, button')) {
      if (b.textContent.trim() === '新建对话' && answersClick(b)) return 'empty';
    }
    return null;
  };
  let observer = null;
  const settle = (kind) => {
    state.at = performance.now();
    state.kind = kind;
    observer?.disconnect();
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        state.painted = performance.now();
      };
      channel.port2.postMessage(null);
    });
  };
  const check = () => {
    if (state.at !== null) return;
    const kind = usable();
    if (kind) settle(kind);
  };
  const start = () => {
    const first = usable();
    if (first) {
      state.atLoad = true;
      settle(first);
      return;
    }
    observer = new MutationObserver(check);
    observer.observe(document, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ['contenteditable'],
    });
  };
  if (document.documentElement) start();
  else document.addEventListener('readystatechange', start, { once: true });
}

/** A page probe body (an async function body) that waits for the usable screen and returns it. */
export function usableScreenProbe(extra = '') {
  return `(${watchUsableScreen.toString()})();
const s = window.__kestoUsable;
while (s.painted === null) await new Promise((r) => setTimeout(r, 5));
const nav = performance.getEntriesByType('navigation')[0];
${extra}
return { bench: 'usable-screen', kind: s.kind, at: s.at, painted: s.painted, atLoad: s.atLoad,
  domContentLoaded: nav ? nav.domContentLoadedEventEnd : null, load: nav ? nav.loadEventEnd : null };`;
}
