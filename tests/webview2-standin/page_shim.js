'use strict';
// What runs in every document, in every frame, before the page's own scripts: the
// `window.chrome.webview` of WebView2 (an EventTarget with postMessage), the prompt of
// getUserMedia (the protocol has no permission-prompt hook: the host is asked here, and the
// call proceeds on its answer; Chromium's own prompt is then answered yes, as the host
// already decided), and an echo for the benchmark. The binding it posts through
// is taken off the global object, so page scripts reach only what chrome.webview offers.
const crypto = require('crypto');

const binding = '__standin' + crypto.randomBytes(8).toString('hex');
const deliverName = '__standinDeliver' + crypto.randomBytes(8).toString('hex');

const shim = `(() => {
  const post = globalThis[${JSON.stringify(binding)}];
  if (typeof post !== 'function') return;
  delete globalThis[${JSON.stringify(binding)}];
  // Taken before the page's scripts run, which could replace them.
  const stringify = JSON.stringify;
  const send = (message) => post(stringify(message));
  const webview = new EventTarget();
  webview.postMessage = (message) => {
    const json = stringify(message);
    if (json === undefined) throw new TypeError('the message cannot be serialised');
    // The message's Source is the address of the document that sent it (location cannot
    // be replaced by a page), not whatever the top frame shows when the host hears of it.
    send({ kind: 'message', json, source: location.href });
  };
  webview.postMessageWithAdditionalObjects = webview.postMessage;
  window.chrome = window.chrome || {};
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });

  let nextId = 1;
  const pending = new Map();
  const ask = (message) => new Promise((resolve) => {
    const id = nextId++;
    pending.set(id, resolve);
    send({ ...message, id });
  });
  Object.defineProperty(window, ${JSON.stringify(deliverName)}, {
    value: (kind, id, value) => {
      if (kind === 'message') {
        webview.dispatchEvent(new MessageEvent('message', { data: value }));
        return;
      }
      const resolve = pending.get(id);
      pending.delete(id);
      if (resolve) resolve(value);
    },
  });

  const media = navigator.mediaDevices;
  if (media && typeof media.getUserMedia === 'function') {
    const getUserMedia = media.getUserMedia.bind(media);
    media.getUserMedia = (constraints) => {
      const kinds = [];
      if (constraints && constraints.audio) kinds.push('microphone');
      if (constraints && constraints.video) kinds.push('camera');
      return ask({ kind: 'permission', kinds }).then((allowed) => allowed
        ? getUserMedia(constraints)
        : Promise.reject(new DOMException('Permission denied', 'NotAllowedError')));
    };
  }
  Object.defineProperty(window, '__standinEcho', { value: () => ask({ kind: 'echo' }) });
})();`;

module.exports = { binding, deliverName, shim };
