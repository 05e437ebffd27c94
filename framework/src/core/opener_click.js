// Links meant for a new window are taken from the engine and asked of the opener
// ("opener:open-url"): a click with the main button, without Alt or Meta, not already
// cancelled by the page, on a link whose target (or the document's base target) is
// "_blank", or with Control or Shift held, whose scheme is http, https, mailto or tel.
// The click is cancelled either way; the link reaches the system's default handler only
// where a capability grants the page "opener:allow-open-url". Where none does, the call
// is refused and the link opens nothing: no new window, no browser. Runs after bridge.js,
// inside a function of its own.
const bridge = window['@GLOBAL@'];
if (!bridge) return;
const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
document.addEventListener('click', (event) => {
  if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
  const link = event.target instanceof Element ? event.target.closest('a[href], area[href]') : null;
  if (!link) return;
  const base = document.querySelector('base[target]');
  const target = link.target || (base ? base.target : '');
  if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
  let url;
  try {
    url = new URL(link.href, document.baseURI);
  } catch (error) {
    return;
  }
  if (!schemes.includes(url.protocol)) return;
  event.preventDefault();
  bridge.invoke('opener:open-url', { url: url.href }).catch(() => {});
});
