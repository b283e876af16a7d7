// A speech cluster: its slots, a grid like the entries'; a slot picked
// shows its sample.

import { getJSON, isAbort, slotsUrl } from './api.js';
import { byId, columnLegend, el, setStatus } from './dom.js';
import { count, hex, plural } from './format.js';
import { clearSample, showSample } from './sample.js';
import { state, startRequest } from './state.js';
import { VirtualTable } from './table.js';

const view = {
  heading: byId('speech-cluster-heading'),
  status: byId('speech-cluster-status'),
  body: byId('speech-body'),
  count: byId('slot-count'),
};

const optional = (v) => (v === null || v === undefined ? '—' : count(v));
const sortable = (v) => (v === null || v === undefined ? -1 : v);

const columns = [
  { title: 'Slot', help: 'The slot\'s place in the speech cluster\'s table, from 0', width: '4em', numeric: true, cell: (s) => String(s.slot), sortValue: (s) => s.slot },
  { title: 'Offset', help: 'Where the sample begins in the speech cluster, in bytes, decimal and hexadecimal', width: 'minmax(10em, 1.3fr)', numeric: true, cell: (s) => el('span', null, count(s.offset), el('span', { class: 'hexnum', text: `0x${hex(s.offset, 1)}` })), sortValue: (s) => s.offset },
  { title: 'Name', help: 'The name its sample is extracted as', width: 'minmax(8em, 1.4fr)', cell: (s) => s.name || '—', sortValue: (s) => s.name || '' },
  { title: 'Stored', help: 'The bytes the sample takes in the speech cluster, coded', width: 'minmax(4.5em, 1fr)', numeric: true, cell: (s) => optional(s.stored), sortValue: (s) => sortable(s.stored) },
  { title: 'Rate', help: 'Samples a second (Hz)', width: '5.4em', numeric: true, cell: (s) => optional(s.rate), sortValue: (s) => sortable(s.rate) },
  { title: 'Ch', help: 'Channels: 1 mono, 2 stereo', width: '2.8em', numeric: true, cell: (s) => optional(s.channels), sortValue: (s) => sortable(s.channels) },
  { title: 'Bits', help: 'Bits of each sample value once decoded', width: '3.2em', numeric: true, cell: (s) => optional(s.bits), sortValue: (s) => sortable(s.bits) },
  { title: 'Seconds', help: 'How long it plays', width: '5em', numeric: true, cell: (s) => (s.duration === null || s.duration === undefined ? '—' : s.duration.toFixed(3)), sortValue: (s) => sortable(s.duration) },
  {
    title: 'Status',
    help: 'ok when it can be played; else what is wrong with it, or empty for a slot with no sample; repeated when another slot has the same offset',
    width: 'minmax(4.5em, 0.8fr)',
    cell: (s) => el('span', { class: s.status === 'ok' ? 'tag' : 'tag bad', text: s.repeated ? `${s.status}, repeated` : s.status }),
    sortValue: (s) => s.status,
  },
];

const table = new VirtualTable(byId('slot-table'), columns, {
  label: 'Slots of the speech cluster',
  idPrefix: 'slot',
  onSelect: (slot) => showSample(slot),
});

function renderCount(slots) {
  const samples = slots.filter((s) => s.status === 'ok').length;
  view.count.textContent = `${plural(slots.length, 'slot', 'slots')}, ${plural(samples, 'sample', 'samples')} to play`;
}

export async function openSpeech(cluster) {
  const signal = startRequest('speech');
  state.speech = cluster;
  view.heading.textContent = `Speech cluster ${cluster.file}`;
  setStatus(view.status, 'Loading the slots…');
  view.body.hidden = true;
  clearSample();
  let listing;
  try {
    listing = await getJSON(slotsUrl(cluster.speech), signal);
  } catch (err) {
    if (!isAbort(err)) setStatus(view.status, `The slots could not be read: ${err.message}`, true);
    return;
  }
  const slots = listing.slots || [];
  setStatus(view.status, '');
  view.body.hidden = false;
  renderCount(slots);
  table.setRows(slots, 'The table has no slots.');
}

export function setupSpeech() {
  byId('slot-table').after(columnLegend(columns));
}
