// The strip: a picture of how a cluster's entries use its file, the bytes
// one entry uses, those several share, those no entry uses and those named
// past the end, with the selected entry outlined. Pointing at it tells the
// byte range; a click selects the first entry over that byte. It is also a
// slider over the entries in the order they lie in the file: the arrow
// keys, Home and End select another, Enter and Space the one it is on, and
// the line below tells it while the strip has the focus.

import { byId, cssColor, freshCanvas, markDrawn } from './dom.js';
import { bytesText, count, hex, plural } from './format.js';
import { state } from './state.js';

const view = {
  canvas: byId('strip'),
  summary: byId('strip-summary'),
  hover: byId('strip-hover'),
};

// How the entries use the file: disjoint segments [start, end) with the
// number of entries over each (0: no entry), up to the larger of the file
// size and the furthest end; and the entries' rows in file order (byOffset)
// with each row's place in it (placeOf). The layout is the server's: 12
// bytes an entry in file order, its row, offset and size, little-endian.
function stripModel(layout, fileSize) {
  const n = Math.floor(layout.length / 12);
  const words = new DataView(layout.buffer, layout.byteOffset, n * 12);
  const byOffset = new Uint32Array(n);
  const offsets = new Float64Array(n);
  const sizes = new Float64Array(n);
  let used = 0;
  for (let k = 0; k < n; k += 1) {
    byOffset[k] = words.getUint32(k * 12, true);
    offsets[k] = words.getUint32(k * 12 + 4, true);
    sizes[k] = words.getUint32(k * 12 + 8, true);
    if (sizes[k] > 0) used += 1;
  }
  // In file order already: the starts are sorted, the ends are sorted here.
  const starts = new Float64Array(used);
  const ends = new Float64Array(used);
  for (let k = 0, i = 0; k < n; k += 1) {
    if (sizes[k] > 0) {
      starts[i] = offsets[k];
      ends[i] = offsets[k] + sizes[k];
      i += 1;
    }
  }
  ends.sort();
  const size = fileSize === null || fileSize === undefined ? null : fileSize;
  const furthest = ends.length ? ends[ends.length - 1] : 0;
  const extent = Math.max(size || 0, furthest);
  const segments = [];
  let depth = 0;
  let at = 0;
  let i = 0;
  let j = 0;
  while (i < starts.length || j < ends.length) {
    const next = j >= ends.length || (i < starts.length && starts[i] <= ends[j]) ? starts[i] : ends[j];
    if (next > at) {
      segments.push({ start: at, end: next, depth });
      at = next;
    }
    while (j < ends.length && ends[j] === next) { depth -= 1; j += 1; }
    while (i < starts.length && starts[i] === next) { depth += 1; i += 1; }
  }
  if (extent > at) segments.push({ start: at, end: extent, depth: 0 });

  const stats = { used: 0, shared: 0, unused: 0, unusedRanges: 0, past: 0, pastEntries: 0 };
  const limit = size === null ? Infinity : size;
  for (const s of segments) {
    const inside = Math.max(0, Math.min(s.end, limit) - s.start);
    if (s.depth === 0 && inside > 0) { stats.unused += inside; stats.unusedRanges += 1; }
    if (s.depth === 1) stats.used += inside;
    if (s.depth > 1) stats.shared += inside;
  }
  if (size !== null) {
    for (let k = 0; k < n; k += 1) if (offsets[k] + sizes[k] > size) stats.pastEntries += 1;
  }
  stats.past = size === null ? 0 : Math.max(0, furthest - size);

  const placeOf = new Int32Array(n);
  byOffset.forEach((row, place) => { placeOf[row] = place; });
  return { segments, extent, size, stats, byOffset, offsets, sizes, placeOf };
}

export function setStripLayout(layout, fileSize) {
  state.strip = stripModel(layout, fileSize);
}

// The class of a segment: 0 used, 1 unused, 2 shared, 3 past the end, -1
// outside the file and every entry.
function segmentClass(segment, size) {
  if (size !== null && segment.start >= size) return segment.depth > 0 ? 3 : -1;
  if (segment.depth === 0) return 1;
  return segment.depth === 1 ? 0 : 2;
}

function summaryText(stats) {
  const parts = [
    `${bytesText(stats.used)} used by one entry`,
    `${bytesText(stats.shared)} shared`,
    `${bytesText(stats.unused)} used by no entry${stats.unusedRanges ? ` in ${plural(stats.unusedRanges, 'range', 'ranges')}` : ''}`,
  ];
  if (stats.pastEntries) parts.push(`${plural(stats.pastEntries, 'entry runs', 'entries run')} past the end (${bytesText(stats.past)} beyond it)`);
  return `${parts.join('; ')}.`;
}

// Whether the entry is one of the strip's cluster.
function pictured(e) {
  const model = state.strip;
  return Boolean(model && e && state.cluster && e.cluster === state.cluster.name && e.row < model.placeOf.length);
}

// An entry and its place in file order, as the slider tells it.
function entryText(e) {
  const bytes = e.size > 0 ? `bytes ${count(e.offset)}–${count(e.offset + e.size - 1)}` : `no bytes, at ${count(e.offset)}`;
  return `${e.name}: ${bytes} (${count(state.strip.placeOf[e.row] + 1)} of ${count(state.strip.byOffset.length)} along the file)`;
}

function renderSlider() {
  const { canvas } = view;
  const model = state.strip;
  const e = state.selectedEntry;
  canvas.setAttribute('aria-valuemax', String(Math.max(1, model ? model.byOffset.length : 0)));
  if (pictured(e)) {
    canvas.setAttribute('aria-valuenow', String(model.placeOf[e.row] + 1));
    canvas.setAttribute('aria-valuetext', entryText(e));
  } else {
    canvas.removeAttribute('aria-valuenow');
    canvas.setAttribute('aria-valuetext', 'No entry selected');
  }
}

export function renderStrip() {
  const model = state.strip;
  const { canvas, summary } = view;
  const { ctx, width, height, ratio } = freshCanvas(canvas);
  renderSlider();
  // Drawn for the cluster once its layout is pictured, not while it comes.
  markDrawn(canvas, model && state.cluster ? state.cluster.name : '');
  if (!model) return;
  if (model.size === null) {
    summary.textContent = 'No file was found for this cluster, so there is nothing to picture.';
    return;
  }
  if (model.extent === 0) {
    summary.textContent = 'The file is empty and no entry names a byte.';
    return;
  }
  // Each pixel column shows the most telling class among its bytes:
  // past the end, then shared, then unused, then used.
  const colours = [cssColor('--used'), cssColor('--unused'), cssColor('--shared'), cssColor('--past')];
  const rank = [1, 2, 3, 4]; // by class
  const columns = new Int8Array(width).fill(-1);
  const best = new Int8Array(width);
  const scale = width / model.extent;
  for (const s of model.segments) {
    const kind = segmentClass(s, model.size);
    if (kind < 0) continue;
    const first = Math.min(width - 1, Math.floor(s.start * scale));
    const last = Math.min(width - 1, Math.max(first, Math.ceil(s.end * scale) - 1));
    for (let x = first; x <= last; x += 1) {
      if (rank[kind] > best[x]) { best[x] = rank[kind]; columns[x] = kind; }
    }
  }
  const top = Math.round(height * 0.15);
  const bandHeight = height - 2 * top;
  let x = 0;
  while (x < width) {
    let end = x + 1;
    while (end < width && columns[end] === columns[x]) end += 1;
    if (columns[x] >= 0) {
      ctx.fillStyle = colours[columns[x]];
      ctx.fillRect(x, top, end - x, bandHeight);
    }
    x = end;
  }
  if (model.size < model.extent) {
    // The end of the file: ticks above and below the band, which keeps
    // its colour there.
    ctx.fillStyle = cssColor('--text');
    const at = Math.min(width - 1, Math.floor(model.size * scale));
    const tick = Math.max(1, Math.round(ratio));
    ctx.fillRect(at, 0, tick, top);
    ctx.fillRect(at, top + bandHeight, tick, height - top - bandHeight);
  }
  const e = state.selectedEntry;
  if (e) {
    const left = Math.floor(e.offset * scale);
    const w = Math.max(Math.round(3 * ratio), Math.ceil((e.offset + e.size) * scale) - left);
    ctx.strokeStyle = cssColor('--selected');
    ctx.lineWidth = Math.max(2, Math.round(2 * ratio));
    ctx.strokeRect(left + ctx.lineWidth / 2, ctx.lineWidth / 2, Math.max(1, w - ctx.lineWidth), height - ctx.lineWidth);
  }
  summary.textContent = summaryText(model.stats);
}

// The segment under a byte position, by binary search.
function segmentAt(position) {
  const { segments } = state.strip;
  let lo = 0;
  let hi = segments.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (segments[mid].end <= position) lo = mid + 1;
    else if (segments[mid].start > position) hi = mid - 1;
    else return segments[mid];
  }
  return null;
}

function stripPosition(event) {
  const model = state.strip;
  if (!model || model.size === null || model.extent === 0) return null;
  const rect = event.currentTarget.getBoundingClientRect();
  const fraction = Math.min(1, Math.max(0, (event.clientX - rect.left) / rect.width));
  return Math.min(model.extent - 1, Math.floor(fraction * model.extent));
}

function describeStripAt(position) {
  const s = segmentAt(position);
  if (!s) return '';
  const where = `byte ${count(position)} (0x${hex(position, 1)})`;
  const range = `bytes ${count(s.start)}–${count(s.end - 1)}`;
  switch (segmentClass(s, state.strip.size)) {
    case 0: return `${where}: used by one entry (${range})`;
    case 1: return `${where}: used by no entry (${range})`;
    case 2: return `${where}: shared by ${s.depth} entries (${range})`;
    case 3: return `${where}: past the end of the file, named by ${plural(s.depth, 'entry', 'entries')}`;
    default: return `${where}: past the end of the file`;
  }
}

// The place in file order that a key moves to from current (-1: none);
// undefined for a key the slider leaves alone.
function keyPlace(key, current, last) {
  switch (key) {
    case 'ArrowRight':
    case 'ArrowUp':
      return current + 1;
    case 'ArrowLeft':
    case 'ArrowDown':
      return current < 0 ? 0 : current - 1;
    case 'Home': return 0;
    case 'End': return last;
    case 'Enter':
    case ' ':
      return current < 0 ? 0 : current;
    default: return undefined;
  }
}

// select(row) selects an entry by its row as the grid does, and gives a
// promise of the entry.
export function setupStrip({ select }) {
  const { canvas, hover } = view;
  canvas.addEventListener('mousemove', (event) => {
    const position = stripPosition(event);
    hover.textContent = position === null ? '\u00a0' : describeStripAt(position);
  });
  canvas.addEventListener('mouseleave', () => { hover.textContent = '\u00a0'; });
  // What the keys moved to is told while the strip has the focus.
  canvas.addEventListener('blur', () => { hover.textContent = '\u00a0'; });
  // A click selects the first entry in file order over that byte.
  canvas.addEventListener('click', (event) => {
    const position = stripPosition(event);
    if (position === null) return;
    const { offsets, sizes, byOffset } = state.strip;
    for (let k = 0; k < offsets.length && offsets[k] <= position; k += 1) {
      if (sizes[k] > 0 && position < offsets[k] + sizes[k]) {
        select(byOffset[k]).catch(() => {});
        return;
      }
    }
  });
  canvas.addEventListener('keydown', (event) => {
    const model = state.strip;
    if (!model || !model.byOffset.length) return;
    const e = state.selectedEntry;
    const current = pictured(e) ? model.placeOf[e.row] : -1;
    const last = model.byOffset.length - 1;
    let next = keyPlace(event.key, current, last);
    if (next === undefined) return;
    event.preventDefault();
    next = Math.min(last, Math.max(0, next));
    if (next === current && event.key !== 'Enter' && event.key !== ' ') return;
    select(model.byOffset[next]).then((entry) => {
      if (entry && document.activeElement === canvas) hover.textContent = entryText(entry);
    }, () => {});
  });
  new ResizeObserver(() => renderStrip()).observe(canvas);
}
