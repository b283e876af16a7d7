// The viewer's key: the token of the address that `clustertool serve`
// printed, which comes in the fragment (#token=...), never sent to any
// server. Taken from the address bar at once, so that it is not left there
// nor in the history, and kept for this tab alone (sessionStorage): the
// page sends it as "Authorization: Bearer" on its requests. Another port of
// 127.0.0.1 is another origin and never sees it; two viewers in one
// browser each keep their own.

const STORE = 'clustertool-viewer-key';

function takeKey() {
  const match = /(?:^#|&)token=([0-9a-f]+)(?:&|$)/.exec(window.location.hash);
  if (match) {
    try {
      sessionStorage.setItem(STORE, match[1]);
    } catch (_) {
      // Storage refused: the key lasts as long as the page.
    }
    history.replaceState(null, '', window.location.pathname + window.location.search);
    return match[1];
  }
  try {
    return sessionStorage.getItem(STORE);
  } catch (_) {
    return null;
  }
}

let key = takeKey();

export function hasKey() {
  return Boolean(key);
}

// The headers of a request with the key added.
export function withKey(headers) {
  return key ? { ...headers, Authorization: `Bearer ${key}` } : headers;
}

// Forgets a key the server refused (another run of the server has another).
export function forgetKey() {
  key = null;
  try {
    sessionStorage.removeItem(STORE);
  } catch (_) {
    // nothing kept
  }
}
