// Test agent: reports what the page sees to the reference service and runs the scripts a
// harness hands it through /control. Query: agent=NAME, frame=URL, title=TEXT, listen=0.
(() => {
  'use strict';
  const params = new URLSearchParams(location.search);
  const isTop = window === window.top;
  const agent = params.get('agent') || (isTop ? 'main' : 'frame');
  const now = () => performance.timeOrigin + performance.now();
  const AsyncFunction = Object.getPrototypeOf(async () => {}).constructor;

  const post = (path, body) =>
    fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      keepalive: true,
    });
  const report = (channel, body) => post('/report', { channel, agent, ...body }).catch(() => {});
  window.qxReport = report;

  // The bridge may hand listeners the payload itself or an event object carrying it.
  const payloadOf = (e) =>
    e !== null && typeof e === 'object' && !Array.isArray(e) && 'payload' in e ? e.payload : e;

  if (params.get('title') !== null) document.title = params.get('title');

  if (params.get('listen') !== '0' && typeof window.quenlix === 'object' && window.quenlix) {
    for (const name of ['ptt', 'login-code', 'deep-link://new-url']) {
      window.quenlix
        .listen(name, (e) => report('event', { event: name, payload: payloadOf(e), t: now(), wall: Date.now() }))
        .catch((error) => report('listen-failed', { event: name, error: String(error) }));
    }
  }

  document.addEventListener('DOMContentLoaded', () => {
    const frame = params.get('frame');
    if (frame !== null) {
      const iframe = document.createElement('iframe');
      iframe.src = frame;
      document.body.append(iframe);
    }
    report('load', {
      url: location.href,
      top: isTop,
      marker: document.documentElement.classList.contains('qx-desktop'),
      bridge: typeof window.quenlix === 'object' && window.quenlix !== null,
      dark: matchMedia('(prefers-color-scheme: dark)').matches,
      title: document.title,
      innerWidth,
      innerHeight,
      devicePixelRatio,
      t: now(),
      wall: Date.now(),
      navigationStart: performance.timeOrigin,
    });
  });

  const toJson = (value) => {
    try {
      return JSON.parse(JSON.stringify(value === undefined ? null : value));
    } catch (e) {
      return String(value);
    }
  };

  async function run(task) {
    let result;
    try {
      result = { ok: true, value: toJson(await new AsyncFunction(task.js)()) };
    } catch (error) {
      result = { ok: false, error: typeof error === 'string' ? error : String(error) };
    }
    post('/control/result', { id: task.id, ...result }).catch(() => {});
  }

  // Long polls for tasks; each runs at once, so a pending one does not hold up the next.
  async function poll() {
    for (;;) {
      let response;
      try {
        response = await fetch(`/control/next?agent=${encodeURIComponent(agent)}&timeout=25`, { cache: 'no-store' });
      } catch (e) {
        await new Promise((r) => setTimeout(r, 500));
        continue;
      }
      if (response.status === 404) return; // not a test-mode service
      if (response.status !== 200) continue;
      const task = await response.json();
      await post('/control/ack', { id: task.id }).catch(() => {});
      run(task);
    }
  }
  poll();
})();
