// A resource: its facts, its Save button, its bytes in hexadecimal and as
// text a page at a time, and a preview where the browser can show it
// safely (an image, text, a WAVE sound with its waveform).

import { fetchRange, isAbort, resourceUrl } from './api.js';
import { addFact, byId, el, setStatus } from './dom.js';
import { bytesText, count, hex, plural } from './format.js';
import { armAudio, armSaveLink } from './links.js';
import { requestSignal, startRequest, state, stopRequest } from './state.js';
import { renderStrip } from './strip.js';
import { Waveform } from './waveform.js';

let waveform = null; // of a WAVE resource shown

const HEX_PAGE = 4096; // bytes a hex page loads
const TEXT_PREVIEW = 64 * 1024; // bytes of a text resource shown
const IMAGE_PREVIEW = 16 * 1024 * 1024; // largest image previewed

const view = {
  heading: byId('resource-heading'),
  status: byId('resource-status'),
  body: byId('resource-body'),
  facts: byId('resource-facts'),
  save: byId('resource-save'),
  preview: byId('resource-preview'),
  hex: byId('resource-hex'),
  more: byId('resource-more'),
  shown: byId('resource-shown'),
};

const KIND_TEXT = {
  png: 'PNG image',
  jpeg: 'JPEG image',
  gif: 'GIF image',
  bmp: 'BMP image',
  wave: 'WAVE sound',
  text: 'text',
  data: 'data',
  empty: 'empty (no bytes)',
  past_end: 'runs past the end of its cluster file',
};

const IMAGE_TYPES = {
  png: { type: 'image/png', magic: (b) => b.length >= 8 && [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a].every((v, k) => b[k] === v) },
  jpeg: { type: 'image/jpeg', magic: (b) => b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff },
  gif: { type: 'image/gif', magic: (b) => b.length >= 6 && /^GIF8[79]a$/.test(String.fromCharCode(...b.subarray(0, 6))) },
  bmp: { type: 'image/bmp', magic: (b) => b.length >= 2 && b[0] === 0x42 && b[1] === 0x4d },
};

export function clearResource() {
  stopRequest('resource');
  for (const url of state.objectUrls) URL.revokeObjectURL(url);
  state.objectUrls = [];
  waveform?.dispose();
  waveform = null;
  for (const audio of view.preview.querySelectorAll('audio')) {
    audio.pause();
    audio.removeAttribute('src');
  }
  view.preview.textContent = '';
  view.hex.textContent = '';
  view.body.hidden = true;
  setStatus(view.status, 'Pick an entry in the table.');
}

function renderFacts(entry) {
  view.facts.textContent = '';
  addFact(view.facts, 'Kind', KIND_TEXT[entry.kind] || entry.kind);
  addFact(view.facts, 'Id', `${entry.id} (0x${hex(entry.id, 8)})`);
  addFact(view.facts, 'Place', `section ${entry.section}, entry ${entry.entry}`);
  addFact(view.facts, 'Offset', `${count(entry.offset)} (0x${hex(entry.offset, 1)})`);
  addFact(view.facts, 'Size', bytesText(entry.size));
  if (entry.repeated) addFact(view.facts, 'Name', 'repeated: another entry has the same output name');
}

export function showResource(entry) {
  clearResource();
  const signal = startRequest('resource');
  state.selectedEntry = entry;
  renderStrip();
  setStatus(view.status, '');
  view.body.hidden = false;
  view.heading.textContent = `Resource ${entry.name}`;
  renderFacts(entry);

  const url = resourceUrl(state.cluster.cluster, entry);
  view.save.download = entry.name;
  view.save.textContent = `Save ${entry.name}`;
  armSaveLink(view.save, url, signal, (err) => setStatus(view.status, `The resource cannot be saved: ${err.message}`, true));

  Object.assign(state.hex, { url, size: entry.size, loaded: 0, loading: false });
  renderHexBar();
  if (entry.size > 0) loadHexPage(signal);
  showPreview(entry, url, signal);
}

function renderHexBar() {
  const { hex: bytes } = state;
  view.more.disabled = bytes.loaded >= bytes.size || bytes.loading;
  view.shown.textContent = bytes.size === 0 ? 'No bytes.'
    : `${count(bytes.loaded)} of ${plural(bytes.size, 'byte', 'bytes')} shown`;
}

function hexLines(bytes, base) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = bytes.subarray(at, at + 16);
    let hexPart = '';
    let textPart = '';
    for (let k = 0; k < 16; k += 1) {
      if (k === 8) hexPart += ' ';
      if (k < row.length) {
        hexPart += `${hex(row[k], 2)} `;
        textPart += row[k] >= 0x20 && row[k] < 0x7f ? String.fromCharCode(row[k]) : '.';
      } else hexPart += '   ';
    }
    lines.push(`${hex(base + at, 8)}  ${hexPart} |${textPart}|\n`);
  }
  return lines.join('');
}

async function loadHexPage(signal) {
  const paged = state.hex;
  if (paged.loading || paged.loaded >= paged.size) return;
  paged.loading = true;
  renderHexBar();
  const { url } = paged;
  try {
    const length = Math.min(HEX_PAGE, paged.size - paged.loaded);
    const { bytes } = await fetchRange(url, paged.loaded, length, signal);
    if (url !== paged.url) return;
    if (bytes.length === 0) {
      // The file holds no more of it (an entry past the end).
      view.hex.append(document.createTextNode(`(no more bytes after ${count(paged.loaded)})\n`));
      paged.size = paged.loaded;
    } else {
      view.hex.append(document.createTextNode(hexLines(bytes, paged.loaded)));
      paged.loaded += bytes.length;
    }
  } catch (err) {
    if (isAbort(err)) return;
    view.hex.append(el('span', { class: 'error', text: `The bytes could not be read: ${err.message}` }), '\n');
    paged.size = paged.loaded;
  } finally {
    if (url === paged.url) {
      paged.loading = false;
      renderHexBar();
    }
  }
}

async function showPreview(entry, url, signal) {
  const box = view.preview;
  const note = (text, isError) => box.replaceChildren(el('p', { class: isError ? 'status error' : 'muted', text }));
  const image = IMAGE_TYPES[entry.kind];
  try {
    if (image) {
      if (entry.size > IMAGE_PREVIEW) return note(`Not previewed: larger than ${bytesText(IMAGE_PREVIEW)}.`);
      note('Loading the preview…');
      const { bytes } = await fetchRange(url, 0, entry.size, signal);
      if (!image.magic(bytes)) return note(`Not previewed: the bytes do not begin as a ${entry.kind.toUpperCase()} file does.`);
      const objectUrl = URL.createObjectURL(new Blob([bytes], { type: image.type }));
      state.objectUrls.push(objectUrl);
      const img = el('img', { alt: `Preview of ${entry.name}` });
      img.addEventListener('error', () => note('The browser could not show this image.', true));
      img.src = objectUrl;
      box.replaceChildren(img);
    } else if (entry.kind === 'text') {
      const length = Math.min(entry.size, TEXT_PREVIEW);
      const { bytes } = await fetchRange(url, 0, length, signal);
      let text;
      try {
        text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      } catch (_) {
        text = new TextDecoder('windows-1252').decode(bytes);
      }
      const pre = el('pre', { tabindex: 0, 'aria-label': 'Text of the resource' });
      pre.textContent = text;
      box.replaceChildren(pre);
      if (entry.size > length) box.append(el('p', { class: 'muted', text: `The first ${bytesText(length)} shown.` }));
    } else if (entry.kind === 'wave') {
      const canvas = el('canvas', { id: 'resource-waveform', class: 'waveform', width: 600, height: 120, role: 'img', 'aria-label': `Waveform of ${entry.name}` });
      const line = el('p', { class: 'muted' });
      const audio = el('audio', { id: 'resource-audio', controls: true, preload: 'metadata', 'aria-label': `Play ${entry.name}` });
      audio.addEventListener('error', () => {
        if (audio.getAttribute('src')) box.append(el('p', { class: 'status error', text: 'The browser could not play this sound.' }));
      });
      box.replaceChildren(canvas, line, audio);
      waveform = new Waveform(canvas, audio, line);
      waveform.load(url, entry.size, entry.name, null, signal);
      armAudio(audio, url, signal, (err) => note(`The sound cannot be played: ${err.message}`, true));
    } else if (entry.kind === 'empty') {
      note('The resource has no bytes.');
    } else if (entry.kind === 'past_end') {
      note('The entry runs past the end of its cluster file: below are the bytes the file holds.', true);
    } else {
      note('No preview for data; its bytes are below.');
    }
  } catch (err) {
    if (!isAbort(err)) note(`The preview could not be loaded: ${err.message}`, true);
  }
  return undefined;
}

export function setupResource() {
  view.more.addEventListener('click', () => loadHexPage(requestSignal('resource')));
  view.hex.addEventListener('scroll', () => {
    const pre = view.hex;
    if (pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 40) loadHexPage(requestSignal('resource'));
  });
}
