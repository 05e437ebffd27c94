// The demo of the service's use of the desktop shell: a push-to-talk key bound through
// capture_key and set_ptt_key, and the browser sign-in through open_login and
// take_login_code, with the code exchanged for a session under PKCE.
'use strict';

const $ = (id) => document.getElementById(id);
const shell = typeof window.quenlix === 'object' && window.quenlix !== null ? window.quenlix : null;

const STORED_KEY = 'quenlix.pttKey';
const STORED_VERIFIER = 'quenlix.loginVerifier';
const STORED_USER = 'quenlix.user';

// The bridge may hand listeners the payload itself or an event object carrying it.
const payloadOf = (e) =>
  e !== null && typeof e === 'object' && !Array.isArray(e) && 'payload' in e ? e.payload : e;

function showError(id, error) {
  $(id).textContent = error ? String(error) : '';
}

// --- push to talk -----------------------------------------------------------------------

function showPtt(down) {
  $('ptt-light').classList.toggle('on', down);
  $('ptt-state').textContent = down ? 'microphone open' : 'microphone closed';
}

async function bindKey(key) {
  await shell.invoke('set_ptt_key', { key });
  $('ptt-key').textContent = key ?? 'none';
  if (key === null) localStorage.removeItem(STORED_KEY);
  else localStorage.setItem(STORED_KEY, key);
  showPtt(false);
}

async function chooseKey() {
  showError('ptt-error', '');
  const button = $('ptt-choose');
  button.disabled = true;
  button.textContent = 'Press a key…';
  try {
    const key = await shell.invoke('capture_key', {});
    if (key === null) showError('ptt-error', 'No key was pressed.');
    else await bindKey(key);
  } catch (error) {
    showError('ptt-error', error);
  } finally {
    button.disabled = false;
    button.textContent = 'Choose key';
  }
}

// --- sign-in ----------------------------------------------------------------------------

function base64url(bytes) {
  let text = '';
  for (const b of new Uint8Array(bytes)) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// PKCE: a random 32-byte verifier kept by the page; the browser only ever sees its hash.
async function newVerifier() {
  const verifier = base64url(crypto.getRandomValues(new Uint8Array(32)));
  const challenge = base64url(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier)));
  return { verifier, challenge };
}

function showUser(user) {
  $('login-state').textContent = user ? `signed in as ${user}` : 'signed out';
  $('login-start').hidden = Boolean(user);
  $('login-out').hidden = !user;
}

async function startLogin() {
  showError('login-error', '');
  try {
    const { verifier, challenge } = await newVerifier();
    // Kept across restarts: the link may come back to a shell started afresh.
    localStorage.setItem(STORED_VERIFIER, verifier);
    await shell.invoke('open_login', { challenge });
    $('login-state').textContent = 'continue in your browser…';
  } catch (error) {
    showError('login-error', error);
  }
}

async function takeCode() {
  let code;
  try {
    code = await shell.invoke('take_login_code', {});
  } catch (error) {
    showError('login-error', error);
    return;
  }
  if (code === null) return;
  const verifier = localStorage.getItem(STORED_VERIFIER);
  if (!verifier) {
    showError('login-error', 'A sign-in came back that this page did not start.');
    return;
  }
  const response = await fetch('/token', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code, verifier }),
  });
  localStorage.removeItem(STORED_VERIFIER);
  if (!response.ok) {
    showError('login-error', 'The service refused the sign-in.');
    return;
  }
  const { user } = await response.json();
  localStorage.setItem(STORED_USER, user);
  showUser(user);
}

function signOut() {
  localStorage.removeItem(STORED_USER);
  showUser(null);
}

// --- start ------------------------------------------------------------------------------

async function start() {
  showUser(localStorage.getItem(STORED_USER));
  if (!shell) {
    $('shell-state').textContent = 'in a browser: open Quenlix for push to talk and sign-in';
    for (const id of ['ptt-choose', 'ptt-clear', 'login-start']) $(id).disabled = true;
    return;
  }
  $('shell-state').textContent = 'desktop';
  $('ptt-choose').addEventListener('click', chooseKey);
  $('ptt-clear').addEventListener('click', () => bindKey(null).catch((e) => showError('ptt-error', e)));
  $('login-start').addEventListener('click', startLogin);
  $('login-out').addEventListener('click', signOut);

  await shell.listen('ptt', (e) => showPtt(payloadOf(e) === true));
  await shell.listen('login-code', () => takeCode());
  // A code that arrived before this page listened (a link on the first start) waits here.
  await takeCode();

  const key = localStorage.getItem(STORED_KEY);
  if (key) await bindKey(key).catch((e) => showError('ptt-error', e));
}

start().catch((error) => showError('login-error', error));
