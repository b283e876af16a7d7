// A speech sample: its format and duration, its waveform (a click seeks
// there), the browser's own player and a Save button.

import { fetchRange, isAbort, sampleUrl } from './api.js';
import { addFact, byId, cssColor, freshCanvas, markDrawn, setStatus } from './dom.js';
import { bytesText, count, plural } from './format.js';
import { startRequest, state, stopRequest } from './state.js';

const WAVE_PREFIX = 4 * 1024 * 1024; // bytes of a sample drawn at most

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

export function clearSample() {
  stopRequest('sample');
  view.audio.pause();
  view.audio.removeAttribute('src');
  view.audio.load();
  Object.assign(state.wave, { name: null, parsed: null, bytes: null, columns: null, duration: 0 });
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
  addFact(view.facts, 'Slot', `${slot.slot}, offset ${count(slot.offset)}`);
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
  view.audio.src = url;
  view.save.href = url;
  view.save.download = slot.name;
  view.save.textContent = `Save ${slot.name}`;
  loadWaveform(url, slot, signal);
}

// The format and the data of a WAVE file's prefix: null when it is not a
// PCM WAVE file of 8 or 16 bits.
function parseWave(bytes) {
  const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
  if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return null;
  let at = 12;
  let format = null;
  while (at + 8 <= bytes.length) {
    const id = tag(at);
    const size = data.getUint32(at + 4, true);
    const body = at + 8;
    if (id === 'fmt ' && body + 16 <= bytes.length) {
      format = {
        code: data.getUint16(body, true),
        channels: data.getUint16(body + 2, true),
        rate: data.getUint32(body + 4, true),
        blockAlign: data.getUint16(body + 12, true),
        bits: data.getUint16(body + 14, true),
      };
    } else if (id === 'data') {
      if (!format || format.code !== 1 || (format.bits !== 8 && format.bits !== 16) || !format.channels) return null;
      return { format, start: body, size, available: Math.max(0, Math.min(size, bytes.length - body)) };
    }
    at = body + size + (size & 1);
  }
  return null;
}

async function loadWaveform(url, slot, signal) {
  view.note.textContent = 'Loading the waveform…';
  try {
    const { bytes } = await fetchRange(url, 0, Math.min(WAVE_PREFIX, slot.decoded || WAVE_PREFIX), signal);
    const parsed = parseWave(bytes);
    if (!parsed) {
      view.note.textContent = 'No waveform: not an 8- or 16-bit PCM WAVE file.';
      return;
    }
    Object.assign(state.wave, { name: slot.name, parsed, bytes, columns: null, duration: slot.duration });
    const fraction = parsed.size ? parsed.available / parsed.size : 1;
    view.note.textContent = fraction < 1
      ? `The first ${(slot.duration * fraction).toFixed(2)} s of ${slot.duration.toFixed(3)} s drawn.`
      : '';
    renderWaveform();
  } catch (err) {
    if (!isAbort(err)) view.note.textContent = `The waveform could not be loaded: ${err.message}`;
  }
}

// Minimum and maximum (-1..1) over every channel, per pixel column.
function waveColumns(width) {
  const { parsed, bytes } = state.wave;
  const { channels, bits } = parsed.format;
  const frameBytes = parsed.format.blockAlign || channels * (bits / 8);
  const totalFrames = Math.floor(parsed.size / frameBytes);
  const frames = Math.floor(parsed.available / frameBytes);
  const data = new DataView(bytes.buffer, bytes.byteOffset + parsed.start, parsed.available);
  const low = new Float32Array(width);
  const high = new Float32Array(width);
  const drawn = Math.min(width, Math.ceil((frames / Math.max(1, totalFrames)) * width));
  for (let x = 0; x < drawn; x += 1) {
    const from = Math.floor((x * totalFrames) / width);
    const to = Math.min(frames, Math.max(from + 1, Math.floor(((x + 1) * totalFrames) / width)));
    let lo = 1;
    let hi = -1;
    for (let f = from; f < to; f += 1) {
      for (let c = 0; c < channels; c += 1) {
        const at = f * frameBytes + c * (bits / 8);
        const v = bits === 8 ? (data.getUint8(at) - 128) / 128 : data.getInt16(at, true) / 32768;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    }
    low[x] = lo > hi ? 0 : lo;
    high[x] = lo > hi ? 0 : hi;
  }
  return { low, high, drawn, width };
}

export function renderWaveform() {
  const { waveform: canvas, audio } = view;
  const wave = state.wave;
  const { ctx, width, height, ratio } = freshCanvas(canvas);
  if (!wave.parsed || view.body.hidden) {
    markDrawn(canvas, '');
    return;
  }
  if (!wave.columns || wave.columns.width !== width) wave.columns = waveColumns(width);
  const { low, high, drawn } = wave.columns;
  const middle = height / 2;
  ctx.fillStyle = cssColor('--wave-axis');
  ctx.fillRect(0, Math.floor(middle), width, Math.max(1, Math.round(ratio)));
  ctx.fillStyle = cssColor('--wave');
  for (let x = 0; x < drawn; x += 1) {
    const top = middle - high[x] * (middle - 2);
    const bottom = middle - low[x] * (middle - 2);
    ctx.fillRect(x, top, 1, Math.max(1, bottom - top));
  }
  if (wave.duration > 0 && audio.currentTime > 0) {
    ctx.fillStyle = cssColor('--past');
    const x = Math.min(width - 1, Math.round((audio.currentTime / wave.duration) * width));
    ctx.fillRect(x, 0, Math.max(1, Math.round(ratio)), height);
  }
  markDrawn(canvas, wave.name);
}

export function setupSample() {
  const { audio, waveform } = view;
  audio.addEventListener('timeupdate', () => renderWaveform());
  audio.addEventListener('seeked', () => renderWaveform());
  audio.addEventListener('error', () => {
    if (audio.getAttribute('src')) setStatus(view.status, 'The browser could not play this sample.', true);
  });
  // A click on the waveform seeks there.
  waveform.addEventListener('click', (event) => {
    if (!state.wave.duration || !audio.getAttribute('src')) return;
    const rect = event.currentTarget.getBoundingClientRect();
    audio.currentTime = Math.min(1, Math.max(0, (event.clientX - rect.left) / rect.width)) * state.wave.duration;
  });
  new ResizeObserver(() => renderWaveform()).observe(waveform);
}
