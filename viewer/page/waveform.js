// A waveform of a WAVE file drawn on a canvas beside its player: the
// minimum and maximum of every pixel column, where the player is, and a
// click that seeks there. Speech samples and WAVE resources each have one.

import { fetchRange, isAbort } from './api.js';
import { cssColor, freshCanvas, markDrawn } from './dom.js';

const WAVE_PREFIX = 4 * 1024 * 1024; // bytes of a sound drawn at most

const all = new Set();

// The format and the data of a WAVE file's prefix: null when it is not a
// PCM WAVE file of 8 or 16 bits.
export function parseWave(bytes) {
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

export class Waveform {
  // canvas: where it is drawn; audio: the player it follows and seeks;
  // note: a line that tells what is drawn.
  constructor(canvas, audio, note) {
    Object.assign(this, { canvas, audio, note });
    this.clear();
    all.add(this);
    audio.addEventListener('timeupdate', () => this.render());
    audio.addEventListener('seeked', () => this.render());
    canvas.addEventListener('click', (event) => {
      if (!this.duration || !audio.getAttribute('src')) return;
      const rect = event.currentTarget.getBoundingClientRect();
      audio.currentTime = Math.min(1, Math.max(0, (event.clientX - rect.left) / rect.width)) * this.duration;
    });
    this.observer = new ResizeObserver(() => this.render());
    this.observer.observe(canvas);
  }

  // Stops following its canvas, which goes.
  dispose() {
    this.observer.disconnect();
    all.delete(this);
  }

  clear() {
    Object.assign(this, { name: null, parsed: null, bytes: null, columns: null, duration: 0 });
  }

  // Draws the sound at url (of size bytes, when known), named name; its
  // duration is given, or else taken from its header.
  async load(url, size, name, duration, signal) {
    this.clear();
    this.note.textContent = 'Loading the waveform…';
    try {
      const { bytes } = await fetchRange(url, 0, Math.min(WAVE_PREFIX, size || WAVE_PREFIX), signal);
      const parsed = parseWave(bytes);
      if (!parsed) {
        this.note.textContent = 'No waveform: not an 8- or 16-bit PCM WAVE file.';
        return;
      }
      const { rate, blockAlign, channels, bits } = parsed.format;
      const seconds = duration ?? parsed.size / (rate * (blockAlign || channels * (bits / 8)) || 1);
      Object.assign(this, { name, parsed, bytes, columns: null, duration: seconds });
      const fraction = parsed.size ? parsed.available / parsed.size : 1;
      this.note.textContent = fraction < 1
        ? `The first ${(seconds * fraction).toFixed(2)} s of ${seconds.toFixed(3)} s drawn.`
        : 'Click the waveform to play from there.';
      this.render();
    } catch (err) {
      if (!isAbort(err)) this.note.textContent = `The waveform could not be loaded: ${err.message}`;
    }
  }

  // Minimum and maximum (-1..1) over every channel, per pixel column.
  waveColumns(width) {
    const { parsed, bytes } = this;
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

  render() {
    const { canvas, audio } = this;
    const { ctx, width, height, ratio } = freshCanvas(canvas);
    if (!this.parsed || !canvas.isConnected || canvas.closest('[hidden]')) {
      markDrawn(canvas, '');
      return;
    }
    if (!this.columns || this.columns.width !== width) this.columns = this.waveColumns(width);
    const { low, high, drawn } = this.columns;
    const middle = height / 2;
    ctx.fillStyle = cssColor('--wave-axis');
    ctx.fillRect(0, Math.floor(middle), width, Math.max(1, Math.round(ratio)));
    ctx.fillStyle = cssColor('--wave');
    for (let x = 0; x < drawn; x += 1) {
      const top = middle - high[x] * (middle - 2);
      const bottom = middle - low[x] * (middle - 2);
      ctx.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
    if (this.duration > 0 && audio.currentTime > 0) {
      ctx.fillStyle = cssColor('--past');
      const x = Math.min(width - 1, Math.round((audio.currentTime / this.duration) * width));
      ctx.fillRect(x, 0, Math.max(1, Math.round(ratio)), height);
    }
    markDrawn(canvas, this.name);
  }
}

// Every waveform drawn anew (the look changed).
export function renderWaveforms() {
  for (const waveform of all) waveform.render();
}
