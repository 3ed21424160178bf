// The two halves of the page bridge. The page world gets `window.kestoHost`; only the isolated
// world, injected into the app's own top frame, can reach the native message handler. They talk
// through DOM events carrying JSON text (plain strings cross script worlds unchanged).
#pragma once

namespace kesto {

inline constexpr const char* kBridgeWorldName = "kesto-bridge";
// The isolated script spells both handler names out as properties of `messageHandlers`, so a name
// changed here must be changed there too.
inline constexpr const char* kBridgeHandlerName = "kestoHost";
inline constexpr const char* kLinkHandlerName = "kestoOpen";

// Each invoke stores its promise's callbacks in `pending` under a new id and sends the request as
// an event; the reply event with that id settles it and drops the entry. The entry is stored
// before dispatching because dispatchEvent runs its listeners synchronously. A reply with ok true
// and no value resolves to null; any other reply rejects with a string, not an Error. The early
// return skips subframes and a second injection, which could not redefine the locked property.
inline constexpr const char* kBridgePageScript = R"JS((() => {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, 'kestoHost')) return;
  const pending = new Map();
  let sequence = 0;
  window.addEventListener('kesto-host-reply', (event) => {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch {
      return;
    }
    const waiter = pending.get(message.id);
    if (!waiter) return;
    pending.delete(message.id);
    const reply = message.reply || {};
    if (reply.ok === true) waiter.resolve(reply.value === undefined ? null : reply.value);
    else waiter.reject(String(reply.error ?? 'host bridge: no answer'));
  });
  const invoke = (command, args) =>
    new Promise((resolve, reject) => {
      let request;
      try {
        request = JSON.stringify({ command, args: args === undefined ? {} : args });
      } catch (error) {
        reject(`${String(command)}: arguments are not JSON (${error && error.message})`);
        return;
      }
      const id = ++sequence;
      pending.set(id, { resolve, reject });
      window.dispatchEvent(new CustomEvent('kesto-host-request', { detail: JSON.stringify({ id, request }) }));
    });
  Object.defineProperty(window, 'kestoHost', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();)JS";

// Passes each request event to the native handler and sends its answer back under the same id. The
// id must be a safe integer and the native answer a JSON text, because both are pasted into the
// reply unquoted. A rejected post or an answer that is not a string becomes an ok:false reply, so
// the caller's promise still settles. The click listener sits on window, where a bubbling click
// arrives after the page's own handlers, so defaultPrevented shows whether they took it. Links
// with a target such as _blank are left to the view.
inline constexpr const char* kBridgeIsolatedScript = R"JS((() => {
  'use strict';
  if (window.top !== window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.kestoHost;
  if (!handler) return;
  const answer = (id, replyJson) =>
    window.dispatchEvent(
      new CustomEvent('kesto-host-reply', { detail: `{"id":${id},"reply":${replyJson}}` }),
    );
  // A plain click on a web or mail link goes straight to the system's handler, without the view
  // fetching the address first. Clicks the page handled itself are left alone.
  const opener = handlers.kestoOpen;
  window.addEventListener('click', (event) => {
    if (!opener || event.defaultPrevented || event.button !== 0) return;
    if (event.ctrlKey || event.shiftKey || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link || typeof link.href !== 'string') return;
    const target = (link.getAttribute('target') || '').toLowerCase();
    if (target && target !== '_self' && target !== '_top') return;
    if (!/^(https?|mailto):/i.test(link.href)) return;
    event.preventDefault();
    opener.postMessage(link.href);
  });
  window.addEventListener('kesto-host-request', (event) => {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (!message || !Number.isSafeInteger(message.id) || typeof message.request !== 'string') return;
    const id = message.id;
    handler.postMessage(message.request).then(
      (replyJson) => {
        if (typeof replyJson === 'string') answer(id, replyJson);
        else answer(id, JSON.stringify({ ok: false, error: 'host bridge: malformed answer' }));
      },
      (error) => answer(id, JSON.stringify({ ok: false, error: String((error && error.message) || error) })),
    );
  });
})();)JS";

}  // namespace kesto
