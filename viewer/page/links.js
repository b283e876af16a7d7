// URLs that the browser fetches by itself, a player's src and a Save link:
// they cannot carry the key, so each carries a capability for its own URL
// (api.js), minted anew when it would have run out.

import { capabilityUrl, isAbort } from './api.js';

const MARGIN = 60 * 1000; // ms before its end that a capability is taken as run out

// Points link at url, with a capability; a click after it ran out mints
// another first. onError(err) when none can be had.
export async function armSaveLink(link, url, signal, onError) {
  link.removeAttribute('href');
  link.onclick = null;
  try {
    let minted = await capabilityUrl(url, signal);
    link.href = minted.url;
    link.onclick = async (event) => {
      if (Date.now() < minted.until - MARGIN) return;
      event.preventDefault();
      minted = await capabilityUrl(url);
      link.href = minted.url;
      link.click();
    };
  } catch (err) {
    if (!isAbort(err)) onError(err);
  }
}

// Gives the player url, with a capability; once it has run out, a failed
// fetch of the player is taken up again with another from where it was.
export async function armAudio(audio, url, signal, onError) {
  try {
    let minted = await capabilityUrl(url, signal);
    audio.src = minted.url;
    audio.onerror = async () => {
      if (Date.now() < minted.until - MARGIN || !audio.getAttribute('src')) return;
      const at = audio.currentTime;
      minted = await capabilityUrl(url);
      audio.src = minted.url;
      audio.currentTime = at;
    };
  } catch (err) {
    if (!isAbort(err)) onError(err);
  }
}
