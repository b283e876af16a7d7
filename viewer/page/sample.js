// A speech sample: its format and duration, its waveform (a click seeks
// there), the browser's own player and a Save button.

import { sampleUrl } from './api.js';
import { addFact, byId, setStatus } from './dom.js';
import { bytesText, count, hex, plural } from './format.js';
import { armAudio, armSaveLink } from './links.js';
import { startRequest, state, stopRequest } from './state.js';
import { Waveform } from './waveform.js';

const view = {
  heading: byId('sample-heading'),
  status: byId('sample-status'),
  body: byId('sample-body'),
  facts: byId('sample-facts'),
  waveform: byId('waveform'),
  note: byId('waveform-note'),
  audio: byId('sample-audio'),
  save: byId('sample-save'),
};

let waveform = null;

export function clearSample() {
  stopRequest('sample');
  view.audio.pause();
  view.audio.removeAttribute('src');
  view.audio.load();
  waveform?.clear();
  view.body.hidden = true;
  setStatus(view.status, 'Pick a slot in the table.');
}

function formatText(slot) {
  if (!slot.rate) return '—';
  const channels = slot.channels === 1 ? 'mono' : slot.channels === 2 ? 'stereo' : plural(slot.channels, 'channel', 'channels');
  return `${count(slot.rate)} Hz, ${slot.bits}-bit PCM, ${channels}`;
}

function renderFacts(slot) {
  view.facts.textContent = '';
  addFact(view.facts, 'Slot', `${slot.slot}, offset ${count(slot.offset)} (0x${hex(slot.offset, 1)})`);
  addFact(view.facts, 'Format', formatText(slot));
  addFact(view.facts, 'Duration', `${slot.duration.toFixed(3)} s`);
  addFact(view.facts, 'Sizes', `${bytesText(slot.stored)} stored, ${bytesText(slot.decoded)} decoded`);
  if (slot.repeated) addFact(view.facts, 'Name', 'repeated: another slot has the same offset');
}

export function showSample(slot) {
  clearSample();
  view.heading.textContent = slot.name ? `Sample ${slot.name}` : `Slot ${slot.slot}`;
  if (slot.status !== 'ok' || !slot.name) {
    setStatus(view.status, slot.status === 'empty' ? `Slot ${slot.slot} is empty.` : `Slot ${slot.slot} cannot be played: ${slot.status}.`, slot.status !== 'empty');
    return;
  }
  const signal = startRequest('sample');
  setStatus(view.status, '');
  view.body.hidden = false;
  renderFacts(slot);

  const url = sampleUrl(state.speech.speech, slot.slot);
  view.audio.setAttribute('aria-label', `Play ${slot.name}`);
  view.save.download = slot.name;
  view.save.textContent = `Save ${slot.name}`;
  waveform.load(url, slot.decoded, slot.name, slot.duration, signal);
  const failed = (err) => setStatus(view.status, `The sample cannot be played: ${err.message}`, true);
  armAudio(view.audio, url, signal, failed);
  armSaveLink(view.save, url, signal, failed);
}

export function setupSample() {
  const { audio } = view;
  waveform = new Waveform(view.waveform, audio, view.note);
  audio.addEventListener('error', () => {
    if (audio.getAttribute('src')) setStatus(view.status, 'The browser could not play this sample.', true);
  });
}
