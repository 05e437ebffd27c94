// The login page's Continue: the service issues a code for the challenge and the browser is
// sent to the app's quenlix:// link with it.
'use strict';

document.getElementById('continue').addEventListener('click', async () => {
  const button = document.getElementById('continue');
  const challenge = document.getElementById('login').dataset.challenge;
  button.disabled = true;
  try {
    const response = await fetch('/auth/code', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ challenge }),
    });
    if (!response.ok) throw new Error('the service refused the challenge');
    const { link } = await response.json();
    document.getElementById('link').href = link;
    document.getElementById('done').hidden = false;
    // Still inside the click's user activation, which browsers ask for before they hand a
    // link to another application.
    location.href = link;
  } catch (error) {
    document.getElementById('error').textContent = String(error);
    button.disabled = false;
  }
});
