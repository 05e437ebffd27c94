'use strict';
// The stand-in's control port, where a test drives the page: one JSON object a line in,
// one out. {"op": "eval", "js": BODY} runs BODY as an async function in the top document's
// main world (or, with "page": an address, in another page the browser opened), as the
// Linux client's automation socket does; "navigate", "crash", "click", "pages" and "state"
// act on the web view's page or report it; "echo" answers before any web view exists.
const net = require('net');

// The session of a page other than the web view's, by its address.
async function otherPage(environment, url) {
  const { targetInfos } = await environment.devtools.send('Target.getTargets');
  const target = targetInfos.find((t) => t.type === 'page' && t.targetId !== environment.page.targetId && t.url === url);
  if (!target) throw new Error(`no other page at ${url}`);
  return environment.sessionFor(target.targetId);
}

async function control(environment, request) {
  switch (request.op) {
    case 'eval': {
      // In the web view's page, or ("page": an address) in another page the browser opened.
      const sessionId = request.page ? await otherPage(environment, request.page) : environment.page.sessionId;
      const { result, exceptionDetails } = await environment.devtools.send('Runtime.evaluate', {
        expression: `(async () => {\n${request.js}\n})()`, returnByValue: true, awaitPromise: true,
      }, sessionId);
      if (exceptionDetails) {
        const error = exceptionDetails.exception ? exceptionDetails.exception.description || exceptionDetails.exception.value : exceptionDetails.text;
        return { ok: false, error: String(error) };
      }
      return { ok: true, value: result.value === undefined ? null : result.value };
    }
    case 'navigate':
      // As if the host had navigated there itself without asking its rule (a test's way
      // to show a page that the rule would refuse, such as the local pages).
      environment.unchecked = request.url;
      await environment.devtools.send('Page.navigate', { url: request.url }, environment.page.sessionId);
      return { ok: true, value: null };
    case 'crash':
      environment.devtools.quietly('Page.crash', {}, environment.page.sessionId);
      return { ok: true, value: null };
    case 'click': {
      const { x, y, button = 'left', modifiers = 0 } = request;
      const send = (type, clickCount) => environment.devtools.send('Input.dispatchMouseEvent',
        { type, x, y, button, buttons: 0, clickCount, modifiers }, environment.page.sessionId);
      await send('mouseMoved', 0);
      await send('mousePressed', 1);
      await send('mouseReleased', 1);
      return { ok: true, value: null };
    }
    case 'pages': {
      const { targetInfos } = await environment.devtools.send('Target.getTargets');
      return { ok: true, value: targetInfos.filter((t) => t.type === 'page').map((t) => t.url) };
    }
    case 'state':
      return { ok: true, value: {
        settings: environment.settings, background: environment.background, bounds: environment.bounds, source: environment.source,
        // What reached the host (its WebMessageReceived) and every line it sent, by verb.
        messages: environment.messages, fromHost: environment.fromHostCount,
      } };
    default:
      return { ok: false, error: `unknown op ${request.op}` };
  }
}

// The control port's server. `lines` reads a socket line by line; `currentEnvironment`
// gives the web view's environment, or null before the host has connected.
function controlServer(lines, currentEnvironment) {
  return net.createServer((socket) => {
    socket.setNoDelay(true);
    lines(socket, async (text) => {
      let answer;
      try {
        const request = JSON.parse(text);
        const environment = currentEnvironment();
        if (request.op === 'echo') answer = { ok: true, value: request.value === undefined ? null : request.value };
        else if (!environment || !environment.page) answer = { ok: false, error: 'no web view yet' };
        else answer = await control(environment, request);
      } catch (error) {
        answer = { ok: false, error: error.message };
      }
      if (!socket.destroyed) socket.write(JSON.stringify(answer) + '\n');
    });
    socket.on('error', () => {});
  });
}

module.exports = { controlServer };
