// The page side of the command and event channels: installs the application's global (its
// name where @GLOBAL@ stands) in the top-level document before the page's own scripts run.
// The framework puts the application's key where @BRIDGE_KEY@ stands, and its names where
// @POST@ and @RECEIVE@ stand; the platform's glue has defined the post function
// `window[@POST@](text)` before this script runs.
//
// Wire format, JSON texts:
//
//   page -> application, through window[@POST@](text):
//     {"key": K, "id": N, "cmd": C, "args": {...}}      a call with an object of arguments
//     {"key": K, "id": N, "cmd": C, "bytes": [0..255]}  a call with raw bytes
//   K is the application's key (other messages are dropped), N a positive integer that
//   is new for every call of this document, C the command name. A message longer than
//   1 MiB is dropped unread (this script refuses to send one); a call nested deeper than
//   64 levels is answered with a failure.
//
//   application -> page, through window[@RECEIVE@](text):
//     {"id": N, "ok": true, "value": V}      call N succeeded with the JSON value V
//     {"id": N, "ok": false, "value": "..."} call N failed with this text
//     {"event": E, "listeners": [L, ...], "payload": V}
//                                            event E for the page listeners L (ids given
//                                            by "event:listen"); V is its JSON payload
//   Every call gets exactly one answer, given to the document that made it (none once
//   that document has been replaced).
(function () {
  'use strict';
  if (window !== window.top) return;  // frames never reach the command channel
  const post = window['@POST@'];
  if (typeof post !== 'function' || window['@GLOBAL@']) return;

  const key = '@BRIDGE_KEY@';
  const maxMessageBytes = 1 << 20;
  let nextId = 1;
  const pending = new Map();   // call id -> {resolve, reject, onValue}
  const handlers = new Map();  // page listener id -> handler
  // JSON.stringify writes a lone surrogate as an escape, which the application's JSON reader
  // refuses, dropping the whole call unanswered: it becomes U+FFFD. Escaped backslashes and
  // surrogate pairs are matched too, so that they are kept as they are.
  const surrogateEscape = /\\\\|\\ud[89ab][0-9a-f]{2}\\ud[c-f][0-9a-f]{2}|\\ud[89a-f][0-9a-f]{2}/g;
  const wellFormed = (json) => json.replace(surrogateEscape, (m) => (m.length === 6 ? '\\ufffd' : m));

  function call(cmd, args, onValue) {
    return new Promise((resolve, reject) => {
      const message = { key, id: nextId++, cmd: String(cmd) };
      if (args instanceof ArrayBuffer) {
        message.bytes = Array.from(new Uint8Array(args));
      } else if (ArrayBuffer.isView(args)) {
        message.bytes = Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      } else {
        message.args = args === undefined || args === null ? {} : args;
      }
      let text;
      try {
        text = wellFormed(JSON.stringify(message));
      } catch (error) {
        reject(String(error));
        return;
      }
      // A UTF-16 unit is at most three UTF-8 bytes: only a long text needs encoding to tell.
      if (text.length * 3 > maxMessageBytes && new TextEncoder().encode(text).length > maxMessageBytes) {
        reject('the call is larger than 1 MiB');  // the application would drop it unanswered
        return;
      }
      pending.set(message.id, { resolve, reject, onValue });
      try {
        post(text);
      } catch (error) {
        pending.delete(message.id);
        reject(String(error));
      }
    });
  }

  function receive(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch (error) {
      return;
    }
    if (message === null || typeof message !== 'object') return;
    if (typeof message.event === 'string') {
      for (const id of Array.isArray(message.listeners) ? message.listeners : []) {
        const handler = handlers.get(id);
        if (!handler) continue;
        try {
          handler({ event: message.event, id, payload: message.payload });
        } catch (error) {
          setTimeout(() => { throw error; });  // reported, without stopping the others
        }
      }
      return;
    }
    const waiting = pending.get(message.id);
    if (!waiting) return;
    pending.delete(message.id);
    if (message.ok === true) {
      // A listener is in place before its promise settles, so no event slips past it.
      if (waiting.onValue) waiting.onValue(message.value);
      waiting.resolve(message.value);
    } else {
      waiting.reject(message.value);
    }
  }

  function invoke(cmd, args) {
    return call(cmd, args);
  }

  function unlisten(event, eventId) {
    handlers.delete(eventId);
    return call('event:unlisten', { event, eventId }).then(() => undefined);
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('the handler must be a function');
    return call('event:listen', { event }, (id) => handlers.set(id, handler))
      .then((id) => () => unlisten(event, id));
  }

  const bridge = Object.freeze({
    invoke,
    listen,
    unlisten,
    deepLink: Object.freeze({
      onOpenUrl: (handler) => listen('deep-link://new-url', (event) => handler(event.payload)),
      getCurrent: () => invoke('deep-link:get-current'),
    }),
    opener: Object.freeze({
      openUrl: (url) => invoke('opener:open-url', { url }),
    }),
  });

  Object.defineProperty(window, '@RECEIVE@', { value: receive });
  Object.defineProperty(window, '@GLOBAL@', { value: bridge, enumerable: true });
})();
