// WebKit, the bridge's isolated world: posts what the main world's glue dispatches to the
// script message handler, and hands the answer the application gives on the post's reply
// back to the main world. A handler is reachable from every frame and is not told the
// sender, so it is registered in this world only, whose scripts run in the top document.
(() => {
  const doc = document;
  const handler = window.webkit.messageHandlers['@BRIDGE_HANDLER@'];
  const answer = (text) => {
    if (typeof text === 'string') doc.dispatchEvent(new CustomEvent('@ANSWER_EVENT@', { detail: text }));
  };
  const none = () => {};  // a post the application does not answer
  doc.addEventListener('@POST_EVENT@', (event) => {
    if (typeof event.detail === 'string') handler.postMessage(event.detail).then(answer, none);
  });
})();
