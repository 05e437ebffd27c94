// WebKit, the page's main world: `window[@POST@](text)` hands a bridge message to the
// bridge's isolated world as a CustomEvent on the document (webkit_relay.js posts it on),
// and the answer that world hands back the same way goes to the bridge's receive.
// The event names are private to the glue; the page's own scripts never need them.
(() => {
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Event = CustomEvent;
  Object.defineProperty(window, '@POST@', {
    value: (text) => { dispatch.call(doc, new Event('@POST_EVENT@', { detail: String(text) })); },
    writable: false, enumerable: false, configurable: false,
  });
  doc.addEventListener('@ANSWER_EVENT@', (event) => {
    const receive = window['@RECEIVE@'];  // defined by bridge.js, which runs next
    if (typeof receive === 'function' && typeof event.detail === 'string') receive(event.detail);
  });
})();
