#!/usr/bin/env node
// The stand-in's browser side: one Chromium, driven over the DevTools protocol (a pipe, so
// no DevTools port is open to other local processes), and two loopback TCP ports:
//   - the host port, where the stand-in WebView2Loader.dll inside quenlix.exe speaks the
//     line protocol of protocol.md (one connection: one environment with one web view);
//   - the control port, where a test drives the page (control.js).
// What it runs in every document before the page's scripts is page_shim.js.
// It writes "host PORT" and "control PORT" to standard output once both listen, and ends
// (stopping Chromium) when the host's connection closes.
//
//   relay.js --chromium PATH [--spki HASH] [--log FILE]
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const { controlServer } = require('./control');
const { binding, deliverName, shim } = require('./page_shim');

const options = { chromium: 'chromium', spki: '', log: '' };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];

const log = (text) => {
  if (options.log) fs.appendFileSync(options.log, `${new Date().toISOString()} ${text}\n`);
};

// ---------------------------------------------------------------------------------------
// The line protocol: space-separated fields; "\\", "\s", "\n", "\r" escape a backslash, a
// space and the two line ends.

const escapeField = (text) => String(text).replace(/[\\ \n\r]/g, (c) => ({ '\\': '\\\\', ' ': '\\s', '\n': '\\n', '\r': '\\r' })[c]);
const unescapeField = (text) => text.replace(/\\(.)/g, (_, c) => ({ s: ' ', n: '\n', r: '\r' })[c] || c);
const line = (...fields) => fields.map(escapeField).join(' ') + '\n';

// Calls onPart with each non-empty piece of a stream's text that ends with `separator`.
function pieces(stream, separator, onPart) {
  let buffer = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    buffer += chunk;
    let end;
    while ((end = buffer.indexOf(separator)) >= 0) {
      const text = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      if (text) onPart(text);
    }
  });
}
const lines = (socket, onLine) => pieces(socket, '\n', onLine);

// ---------------------------------------------------------------------------------------
// DevTools over --remote-debugging-pipe: NUL-terminated JSON messages on fds 3 (to the
// browser) and 4 (from it). Flat sessions: a command for a target carries its sessionId.

class DevTools {
  constructor(input, output) {
    this.output = output;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    pieces(input, '\0', (text) => this.received(JSON.parse(text)));
    input.on('close', () => this.listeners.forEach((l) => l('closed', {}, undefined)));
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.output.write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject, method }));
  }

  // A command whose failure only matters to the log (a target that went away meanwhile).
  quietly(method, params, sessionId) {
    return this.send(method, params, sessionId).catch((error) => log(`${method}: ${error.message}`));
  }

  on(listener) {
    this.listeners.push(listener);
  }

  received(message) {
    if (message.id !== undefined) {
      const waiting = this.waiting.get(message.id);
      if (!waiting) return;
      this.waiting.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message.method, message.params, message.sessionId);
  }
}

// ---------------------------------------------------------------------------------------
// The browser

function startChromium(extraArguments) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'webview2-standin-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--disable-popup-blocking', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
  ];
  // Chromium refuses to start its sandbox as root (CI runs as root).
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // Exactly the test service's certificate is trusted, by its public key's hash.
  if (options.spki) args.push(`--ignore-certificate-errors-spki-list=${options.spki}`);
  args.push(...extraArguments, 'about:blank');
  log(`chromium ${args.join(' ')}`);
  const browser = childProcess.spawn(options.chromium, args, {
    stdio: ['ignore', 'ignore', options.log ? fs.openSync(options.log, 'a') : 'ignore', 'pipe', 'pipe'],
  });
  browser.profile = profile;
  return browser;
}

// Splits the host's argument text as a command line (quotes group).
function splitArguments(text) {
  const out = [];
  const pattern = /"([^"]*)"|(\S+)/g;
  let match;
  while ((match = pattern.exec(text)) !== null) out.push(match[1] !== undefined ? match[1] : match[2]);
  return out;
}

// The DOM key, code and typed text of a Windows virtual-key code (a US layout; the keys
// the tests press). Others are "Unidentified".
function keyOfVirtualKey(vk, shift) {
  const named = {
    0x08: ['Backspace', 'Backspace'], 0x09: ['Tab', 'Tab'], 0x0d: ['Enter', 'Enter'], 0x10: ['Shift', 'ShiftLeft'],
    0x11: ['Control', 'ControlLeft'], 0x12: ['Alt', 'AltLeft'], 0x1b: ['Escape', 'Escape'], 0x20: [' ', 'Space'],
    0x25: ['ArrowLeft', 'ArrowLeft'], 0x26: ['ArrowUp', 'ArrowUp'], 0x27: ['ArrowRight', 'ArrowRight'],
    0x28: ['ArrowDown', 'ArrowDown'],
  };
  if (named[vk]) return { key: named[vk][0], code: named[vk][1], text: vk === 0x20 ? ' ' : '' };
  if (vk >= 0x70 && vk <= 0x87) return { key: `F${vk - 0x6f}`, code: `F${vk - 0x6f}`, text: '' };
  if (vk >= 0x41 && vk <= 0x5a) {
    const letter = String.fromCharCode(vk);
    const key = shift ? letter : letter.toLowerCase();
    return { key, code: `Key${letter}`, text: key };
  }
  if (vk >= 0x30 && vk <= 0x39) return { key: String(vk - 0x30), code: `Digit${vk - 0x30}`, text: String(vk - 0x30) };
  if (vk >= 0x60 && vk <= 0x69) return { key: String(vk - 0x60), code: `Numpad${vk - 0x60}`, text: String(vk - 0x60) };
  return { key: 'Unidentified', code: '', text: '' };
}

// A WebView2 filter ("*" any run of characters) as a regular expression.
const filterPattern = (uri) => new RegExp('^' + uri.split('*').map((p) => p.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*') + '$');

// WebView2's resource contexts, by the protocol's resource types.
const resourceContexts = {
  Document: 1, Stylesheet: 2, Image: 3, Media: 4, Font: 5, Script: 6, XHR: 7, Fetch: 8,
  TextTrack: 9, EventSource: 10, WebSocket: 11, Manifest: 12, SignedExchange: 13, Ping: 14,
  CSPViolationReport: 15, Other: 16,
};

// ---------------------------------------------------------------------------------------
// One environment: the host's connection, Chromium, the web view's page.

class Environment {
  constructor(socket) {
    this.socket = socket;
    this.devtools = null;
    this.page = null;           // {targetId, sessionId}
    this.frames = new Map();    // sessionId -> {main: bool}
    this.contexts = new Map();  // executionContextId -> {sessionId, frameId, isDefault}
    this.topContext = null;
    this.source = 'about:blank';
    this.scripts = [];          // the host's document scripts, for frames in other processes
    this.filters = [];          // {pattern, context}
    this.requests = new Map();  // our id -> pending Fetch request
    this.navigations = new Map(); // networkId -> navigation id (redirects keep theirs)
    this.nextId = 1;
    this.nextNavigation = 1;
    this.settings = {};
    this.background = null;
    this.bounds = null;
    this.permissions = new Map(); // our id -> {sessionId, contextId, shimId, kinds, left}
    this.popups = new Map();      // targetId -> {sessionId, decided, opener}
    this.expectedWindows = new Set(); // addresses the page asked to open without an opener
    this.echoes = new Map();
    this.messages = 0;            // messages handed to the host's WebMessageReceived
    this.fromHostCount = {};      // verb -> lines the host sent
    lines(socket, (text) => this.fromHost(text.split(' ').map(unescapeField)).catch((error) => {
      log(`host line ${text.slice(0, 200)}: ${error.stack}`);
    }));
    socket.on('close', () => this.end());
  }

  toHost(...fields) {
    if (!this.socket.destroyed) this.socket.write(line(...fields));
  }

  end() {
    log('the host closed its connection');
    if (this.browser && this.browser.exitCode === null) this.browser.kill('SIGKILL');
    if (this.browser) fs.rmSync(this.browser.profile, { recursive: true, force: true });
    process.exit(0);
  }

  async fromHost([verb, ...fields]) {
    log(`host: ${verb} ${fields.map((f) => f.slice(0, 120)).join(' | ')}`);
    this.fromHostCount[verb] = (this.fromHostCount[verb] || 0) + 1;
    switch (verb) {
      case 'environment': return this.createEnvironment(fields[0]);
      case 'controller': return this.createController(Number(fields[0]), Number(fields[1]));
      case 'script': return this.addScript(fields[0], fields[1]);
      case 'remove-script': return this.devtools.quietly('Page.removeScriptToEvaluateOnNewDocument', { identifier: fields[0] }, this.page.sessionId);
      case 'navigate': return this.navigate(fields[0]);
      case 'reload': return this.devtools.quietly('Page.reload', {}, this.page.sessionId);
      case 'execute': return this.execute(fields[0], fields[1]);
      case 'post-json': return this.post(JSON.parse(fields[0]));
      case 'post-string': return this.post(fields[0]);
      case 'navigation-result': return this.navigationResult(fields[0], fields[1] === '1');
      case 'resource-result': return this.resourceResult(fields);
      case 'permission-result': return this.permissionResult(fields[0], Number(fields[1]));
      case 'new-window-result': return this.newWindowResult(fields[0], fields[1] === '1');
      case 'filter-add': this.filters.push({ uri: fields[0], pattern: filterPattern(fields[0]), context: Number(fields[1]) }); return;
      case 'filter-remove': this.filters = this.filters.filter((f) => f.uri !== fields[0] || f.context !== Number(fields[1])); return;
      case 'bounds': return this.setBounds(Number(fields[0]), Number(fields[1]));
      case 'background': return this.setBackground(fields.map(Number));
      case 'setting': this.settings[fields[0]] = fields[1] === '1'; return;
      case 'mouse': return this.mouse(fields[0], fields[1], Number(fields[2]), Number(fields[3]));
      case 'key': return this.key(fields[0], Number(fields[1]), Number(fields[2]));
      case 'browser-reload': return this.devtools.quietly('Page.reload', { ignoreCache: fields[0] === '1' }, this.page.sessionId);
      case 'color-scheme': return this.setColorScheme(fields[0]);
      case 'close': return this.devtools && this.page && this.devtools.quietly('Target.closeTarget', { targetId: this.page.targetId });
      default: log(`unknown host line ${verb}`);
    }
  }

  async createEnvironment(argumentText) {
    this.browser = startChromium(splitArguments(argumentText));
    this.browser.on('exit', (code, signal) => {
      log(`chromium ended: ${code} ${signal}`);
      this.toHost('process-failed', 'browser');
    });
    this.devtools = new DevTools(this.browser.stdio[4], this.browser.stdio[3]);
    this.devtools.on((method, params, sessionId) => this.event(method, params, sessionId));
    try {
      const version = await this.devtools.send('Browser.getVersion');
      // Every new target waits for us before it runs: popups are judged before they load.
      await this.devtools.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
      // A window opened without an opener (a middle click, a noopener link) is navigated by
      // the browser before its target can be set up: its first request is held here.
      await this.devtools.send('Fetch.enable', { patterns: [{ urlPattern: '*', resourceType: 'Document', requestStage: 'Request' }] });
      this.toHost('environment-ready', version.product);
    } catch (error) {
      this.toHost('environment-failed', error.message);
    }
  }

  async createController(width, height) {
    const { targetId } = await this.devtools.send('Target.createTarget', { url: 'about:blank' });
    // The browser's first tab is not the web view's.
    for (const target of (await this.devtools.send('Target.getTargets')).targetInfos) {
      if (target.type === 'page' && target.targetId !== targetId) this.devtools.quietly('Target.closeTarget', { targetId: target.targetId });
    }
    const sessionId = await this.sessionFor(targetId);
    this.page = { targetId, sessionId };
    this.frames.set(sessionId, { main: true, targetId });
    await this.setUpFrame(sessionId, true);
    this.bounds = { width, height };
    await this.devtools.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false }, sessionId);
    await this.devtools.send('Runtime.runIfWaitingForDebugger', {}, sessionId);
    this.toHost('controller-ready');
  }

  // The session of a target that auto-attach already attached (or attaches now).
  async sessionFor(targetId) {
    for (let i = 0; i < 100; i += 1) {
      if (this.attached && this.attached.has(targetId)) return this.attached.get(targetId);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return (await this.devtools.send('Target.attachToTarget', { targetId, flatten: true })).sessionId;
  }

  async setUpFrame(sessionId, main) {
    const send = (method, params = {}) => this.devtools.send(method, params, sessionId);
    await send('Page.enable');
    await send('Runtime.addBinding', { name: binding });
    await send('Page.addScriptToEvaluateOnNewDocument', { source: shim });
    if (this.colorScheme) await this.emulateColorScheme(sessionId);
    if (!main) {
      for (const source of this.scripts) await send('Page.addScriptToEvaluateOnNewDocument', { source });
    }
    await send('Runtime.enable');
    await send('Fetch.enable', { patterns: [{ urlPattern: '*', requestStage: 'Request' }] });
    await send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
    if (main) await send('Inspector.enable');
  }

  async addScript(id, source) {
    try {
      const { identifier } = await this.devtools.send('Page.addScriptToEvaluateOnNewDocument', { source }, this.page.sessionId);
      this.scripts.push(source);
      for (const [sessionId, frame] of this.frames) {
        if (!frame.main) this.devtools.quietly('Page.addScriptToEvaluateOnNewDocument', { source }, sessionId);
      }
      this.toHost('script-added', id, 'S_OK', identifier);
    } catch (error) {
      this.toHost('script-added', id, 'E_FAIL', '');
    }
  }

  navigate(url) {
    this.devtools.send('Page.navigate', { url }, this.page.sessionId)
      .then((result) => result.errorText && log(`navigate ${url}: ${result.errorText}`), (error) => log(error.message));
  }

  // In the top document's main world (the session's default context).
  evaluate(expression, awaitPromise = false) {
    return this.devtools.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise }, this.page.sessionId);
  }

  // ExecuteScript: the script's value as JSON; "null" for undefined, for what JSON cannot
  // express and for an exception.
  async execute(id, script) {
    try {
      const { result, exceptionDetails } = await this.evaluate(script);
      let json = 'null';
      if (!exceptionDetails && result.type !== 'undefined') {
        const value = 'unserializableValue' in result ? null : result.value;
        json = JSON.stringify(value === undefined ? null : value);
      }
      this.toHost('executed', id, 'S_OK', json);
    } catch (error) {
      this.toHost('executed', id, 'E_FAIL', 'null');
    }
  }

  // To whatever document is the top one now (the session's default context).
  post(value) {
    this.devtools.quietly('Runtime.evaluate', {
      expression: `window[${JSON.stringify(deliverName)}]('message', 0, ${JSON.stringify(value)})`,
    }, this.page.sessionId);
  }

  deliver(kind, id, value, contextId = this.topContext) {
    if (contextId === null) return;
    const context = this.contexts.get(contextId);
    if (!context) return;
    this.devtools.quietly('Runtime.evaluate', {
      expression: `window[${JSON.stringify(deliverName)}](${JSON.stringify(kind)}, ${id}, ${JSON.stringify(value)})`,
      contextId,
    }, context.sessionId);
  }

  setBounds(width, height) {
    this.bounds = { width, height };
    if (width > 0 && height > 0 && this.page) {
      this.devtools.quietly('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false }, this.page.sessionId);
    }
  }

  // The profile's preferred scheme holds for every frame of the page.
  setColorScheme(value) {
    this.colorScheme = value;
    for (const sessionId of this.frames.keys()) this.emulateColorScheme(sessionId);
  }

  emulateColorScheme(sessionId) {
    return this.devtools.quietly('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value: this.colorScheme || '' }] }, sessionId);
  }

  setBackground([a, r, g, b]) {
    this.background = { r, g, b, a };
    this.devtools.quietly('Emulation.setDefaultBackgroundColorOverride', { color: { r, g, b, a: a / 255 } }, this.page.sessionId);
  }

  // A mouse button pressed on the view's window (the back and forward buttons): Chromium
  // itself goes back or forward on them, as the runtime does.
  mouse(direction, button, x, y) {
    this.devtools.quietly('Input.dispatchMouseEvent', {
      type: direction === 'down' ? 'mousePressed' : 'mouseReleased', x, y, button, clickCount: 1,
    }, this.page.sessionId);
  }

  // A key on the view's window (the host's AcceleratorKeyPressed did not handle it): the
  // page gets it. Browser accelerators are the stand-in's own ('browser-reload'): a key
  // that types nothing goes without its key code, which is what Chromium's own shortcuts
  // (reload, close, find...) go by, so Chromium never acts on it.
  key(direction, vk, modifiers) {
    const { key, code, text } = keyOfVirtualKey(vk, (modifiers & 8) !== 0);
    const typed = text && (modifiers & 3) === 0;
    const keyCode = typed ? vk : 0;
    this.devtools.quietly('Input.dispatchKeyEvent', {
      type: direction === 'up' ? 'keyUp' : typed ? 'keyDown' : 'rawKeyDown', modifiers, key, code,
      windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode,
      ...(typed && direction !== 'up' ? { text, unmodifiedText: text } : {}),
    }, this.page.sessionId);
  }

  // --- events from the browser -----------------------------------------------------------

  event(method, params, sessionId) {
    switch (method) {
      case 'Target.attachedToTarget': return this.attachedToTarget(params, sessionId);
      case 'Target.detachedFromTarget': this.frames.delete(params.sessionId); return;
      case 'Runtime.executionContextCreated': {
        const { id, auxData } = params.context;
        const frame = this.frames.get(sessionId);
        this.contexts.set(id, { sessionId, frameId: auxData && auxData.frameId, isDefault: !!(auxData && auxData.isDefault) });
        if (frame && frame.main && auxData && auxData.isDefault && auxData.frameId === this.page.targetId) this.topContext = id;
        return;
      }
      case 'Runtime.executionContextDestroyed':
        this.contexts.delete(params.executionContextId);
        if (params.executionContextId === this.topContext) this.topContext = null;
        return;
      case 'Runtime.executionContextsCleared':
        for (const [id, context] of this.contexts) if (context.sessionId === sessionId) this.contexts.delete(id);
        if (this.page && sessionId === this.page.sessionId) this.topContext = null;
        return;
      case 'Runtime.bindingCalled': return this.bindingCalled(params, sessionId);
      case 'Fetch.requestPaused': return this.requestPaused(params, sessionId);
      case 'Page.frameNavigated':
        if (this.isTop(sessionId, params.frame)) {
          this.setSource(params.frame.url + (params.frame.urlFragment || ''));
          this.toHost('content-loading', '0');
        }
        return;
      case 'Page.frameRequestedNavigation':
        if (params.disposition !== 'currentTab' && this.frames.has(sessionId)) this.expectedWindows.add(params.url);
        return;
      case 'Page.navigatedWithinDocument':
        if (this.page && sessionId === this.page.sessionId && params.frameId === this.page.targetId) this.setSource(params.url);
        return;
      case 'Page.loadEventFired':
        if (this.page && sessionId === this.page.sessionId) this.toHost('navigation-completed', '1');
        return;
      case 'Inspector.targetCrashed':
        if (this.page && sessionId === this.page.sessionId) this.toHost('process-failed', 'render');
        return;
      case 'closed': return;
      default: return;
    }
  }

  isTop(sessionId, frame) {
    return this.page && sessionId === this.page.sessionId && frame.id === this.page.targetId && !frame.parentId;
  }

  setSource(url) {
    if (url === this.source) return;
    this.source = url;
    this.toHost('source', url);
  }

  async attachedToTarget({ sessionId, targetInfo, waitingForDebugger }, parentSession) {
    this.attached = this.attached || new Map();
    this.attached.set(targetInfo.targetId, sessionId);
    if (targetInfo.type === 'iframe') {
      this.frames.set(sessionId, { main: false, targetId: targetInfo.targetId });
      await this.setUpFrame(sessionId, false).catch((error) => log(error.message));
      this.devtools.quietly('Runtime.runIfWaitingForDebugger', {}, sessionId);
      return;
    }
    // A window the page opened: its first request is held until the host has decided. A
    // window opened without an opener (a middle click, noopener) names none, and only the
    // web view's page opens windows here: a page with no opener is one of its too.
    const opened = targetInfo.type === 'page' && this.page && targetInfo.targetId !== this.page.targetId
      && (!targetInfo.openerId || targetInfo.openerId === this.page.targetId);
    if (opened) {
      const popup = this.popups.get(targetInfo.targetId) || { decided: false };
      Object.assign(popup, { sessionId, opener: !!targetInfo.openerId });
      this.popups.set(targetInfo.targetId, popup);
      if (popup.opener) await this.devtools.quietly('Fetch.enable', { patterns: [{ urlPattern: '*', requestStage: 'Request' }] }, sessionId);
      this.devtools.quietly('Runtime.runIfWaitingForDebugger', {}, sessionId);
      return;
    }
    if (waitingForDebugger && !(this.page === null && targetInfo.type === 'page')) {
      this.devtools.quietly('Runtime.runIfWaitingForDebugger', {}, sessionId);
    }
  }

  bindingCalled({ name, payload, executionContextId }, sessionId) {
    if (name !== binding) return;
    const context = this.contexts.get(executionContextId);
    if (!context) return;
    let message;
    try {
      message = JSON.parse(payload);
    } catch (error) {
      return;
    }
    const frame = this.frames.get(sessionId);
    const top = frame && frame.main && context.frameId === this.page.targetId && context.isDefault;
    if (message.kind === 'echo') {
      this.deliver('echo', message.id, null, executionContextId);
    } else if (message.kind === 'message') {
      // Only the top document's messages reach the web view's WebMessageReceived.
      if (!top) return;
      let value;
      try {
        value = JSON.parse(message.json);
      } catch (error) {
        return;
      }
      const isString = typeof value === 'string';
      this.messages += 1;
      if (typeof message.source !== 'string') return;
      this.toHost('message', message.source, message.json, isString ? '1' : '0', isString ? value : '');
    } else if (message.kind === 'permission') {
      this.askPermission(message, executionContextId, sessionId);
    }
  }

  async askPermission({ id: shimId, kinds }, contextId, sessionId) {
    let uri = this.source;
    try {
      const { result } = await this.devtools.send('Runtime.evaluate', { expression: 'location.href', returnByValue: true, contextId }, sessionId);
      uri = result.value;
    } catch (error) { /* the document is gone: the answer will reach nobody */ }
    if (kinds.length === 0) return this.deliver('permission', shimId, true, contextId);
    const request = { contextId, sessionId, shimId, uri, left: kinds.length, allowed: true };
    for (const kind of kinds) {
      const id = String(this.nextId++);
      this.permissions.set(id, { request, kind });
      this.toHost('permission', id, kind === 'camera' ? '2' : '1', uri, '1');
    }
  }

  async permissionResult(id, state) {
    const asked = this.permissions.get(id);
    if (!asked) return;
    this.permissions.delete(id);
    const { request, kind } = asked;
    // DEFAULT would show the runtime's prompt; here nobody answers it, as if the user
    // dismissed it: the request is refused.
    if (state !== 1) request.allowed = false;
    if (state === 1) {
      const origin = new URL(request.uri).origin;
      await this.devtools.quietly('Browser.setPermission', {
        permission: { name: kind === 'camera' ? 'camera' : 'microphone' }, setting: 'granted', origin,
      });
    }
    request.left -= 1;
    if (request.left === 0) this.deliver('permission', request.shimId, request.allowed, request.contextId);
  }

  // --- requests -------------------------------------------------------------------------

  requestPaused(params, sessionId) {
    if (sessionId === undefined) return this.browserRequest(params);
    const popup = [...this.popups.values()].find((p) => p.opener && p.sessionId === sessionId);
    if (popup) return this.popupRequest(popup, params, sessionId);
    const frame = this.frames.get(sessionId);
    const id = String(this.nextId++);
    const pending = { params, sessionId };
    this.requests.set(id, pending);
    const topNavigation = frame && frame.main && params.resourceType === 'Document' && params.frameId === this.page.targetId;
    if (topNavigation && this.unchecked === params.request.url) {
      this.unchecked = null;  // the control's own navigation: the host is not asked
    } else if (topNavigation) {
      const known = this.navigations.get(params.networkId);
      const navigation = known || this.nextNavigation++;
      this.navigations.set(params.networkId, navigation);
      pending.navigation = navigation;
      this.toHost('navigation-starting', id, params.request.url, String(navigation), known ? '1' : '0',
        params.request.method);
      return;
    }
    this.afterNavigation(id, pending);
  }

  navigationResult(id, cancel) {
    const pending = this.requests.get(id);
    if (!pending) return;
    if (cancel) {
      this.requests.delete(id);
      this.devtools.quietly('Fetch.failRequest', { requestId: pending.params.requestId, errorReason: 'Aborted' }, pending.sessionId);
      return;
    }
    this.afterNavigation(id, pending);
  }

  // WebResourceRequested for a request that matches one of the host's filters; any other
  // request goes on unchanged.
  afterNavigation(id, pending) {
    const { request, resourceType } = pending.params;
    const context = resourceContexts[resourceType] || 16;
    const matched = this.filters.some((f) => f.pattern.test(request.url) && (f.context === 0 || f.context === context));
    if (!matched) {
      this.requests.delete(id);
      this.devtools.quietly('Fetch.continueRequest', { requestId: pending.params.requestId }, pending.sessionId);
      return;
    }
    const headers = Object.entries(request.headers || {}).map(([k, v]) => `${k}: ${v}`).join('\r\n');
    this.toHost('resource-requested', id, request.url, request.method, headers, String(context));
  }

  resourceResult([id, how, status, reason, headers, body]) {
    const pending = this.requests.get(id);
    if (!pending) return;
    this.requests.delete(id);
    const { requestId } = pending.params;
    if (how !== 'fulfill') {
      this.devtools.quietly('Fetch.continueRequest', { requestId }, pending.sessionId);
      return;
    }
    const responseHeaders = headers.split(/\r?\n/).filter(Boolean).map((h) => {
      const colon = h.indexOf(':');
      return { name: h.slice(0, colon).trim(), value: h.slice(colon + 1).trim() };
    });
    this.devtools.quietly('Fetch.fulfillRequest', {
      requestId, responseCode: Number(status), responsePhrase: reason || undefined, responseHeaders, body,
    }, pending.sessionId);
  }

  // A document request seen by the browser: the first of a window opened without an opener
  // waits for the host; every other goes on (the page's own are judged in its session).
  browserRequest(params) {
    const { frameId, requestId } = params;
    if (this.page && frameId !== this.page.targetId) {
      let popup = this.popups.get(frameId);
      if (!popup && this.expectedWindows.delete(params.request.url)) {
        popup = { decided: false, opener: false };
        this.popups.set(frameId, popup);
      }
      if (popup && !popup.opener) return this.popupRequest(popup, params, undefined);
    }
    this.devtools.quietly('Fetch.continueRequest', { requestId });
  }

  popupRequest(popup, params, sessionId) {
    if (popup.decided || params.resourceType !== 'Document') {
      this.devtools.quietly('Fetch.continueRequest', { requestId: params.requestId }, sessionId);
      return;
    }
    popup.decided = true;
    this.expectedWindows.delete(params.request.url);
    const id = String(this.nextId++);
    this.requests.set(id, { params, sessionId, popup });
    this.toHost('new-window', id, params.request.url, '0');
  }

  newWindowResult(id, handled) {
    const pending = this.requests.get(id);
    if (!pending) return;
    this.requests.delete(id);
    const { params, sessionId } = pending;
    const targetId = [...this.popups.entries()].find(([, p]) => p === pending.popup)[0];
    if (handled) {
      // Handled without a window of the host's: nothing opens, the request is never sent.
      this.devtools.quietly('Fetch.failRequest', { requestId: params.requestId, errorReason: 'Aborted' }, sessionId);
      this.devtools.quietly('Target.closeTarget', { targetId });
      this.popups.delete(targetId);
      return;
    }
    // Unhandled: the runtime opens a window of its own, with none of the host's handlers.
    this.devtools.quietly('Fetch.continueRequest', { requestId: params.requestId }, sessionId)
      .then(() => sessionId && this.devtools.quietly('Fetch.disable', {}, sessionId));
  }
}

// ---------------------------------------------------------------------------------------

let environment = null;
const host = net.createServer((socket) => {
  if (environment) {
    socket.destroy();  // one web view per relay
    return;
  }
  socket.setNoDelay(true);
  environment = new Environment(socket);
});
const control = controlServer(lines, () => environment);
host.listen(0, '127.0.0.1', () => {
  control.listen(0, '127.0.0.1', () => {
    process.stdout.write(`host ${host.address().port}\ncontrol ${control.address().port}\n`);
  });
});
