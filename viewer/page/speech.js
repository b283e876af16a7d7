// A speech cluster: its slots, a grid like the entries'; a slot picked
// shows its sample.

import { getJSON, isAbort, slotsUrl } from './api.js';
import { byId, el, setStatus } from './dom.js';
import { count, plural } from './format.js';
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
  { title: 'Slot', width: '4em', numeric: true, cell: (s) => String(s.slot), sortValue: (s) => s.slot },
  { title: 'Offset', width: 'minmax(5em, 1fr)', numeric: true, cell: (s) => count(s.offset), sortValue: (s) => s.offset },
  { title: 'Name', width: 'minmax(8em, 1.4fr)', cell: (s) => s.name || '—', sortValue: (s) => s.name || '' },
  { title: 'Stored', width: 'minmax(4.5em, 1fr)', numeric: true, cell: (s) => optional(s.stored), sortValue: (s) => sortable(s.stored) },
  { title: 'Rate', width: '5.4em', numeric: true, cell: (s) => optional(s.rate), sortValue: (s) => sortable(s.rate) },
  { title: 'Ch', width: '2.8em', numeric: true, cell: (s) => optional(s.channels), sortValue: (s) => sortable(s.channels) },
  { title: 'Bits', width: '3.2em', numeric: true, cell: (s) => optional(s.bits), sortValue: (s) => sortable(s.bits) },
  { title: 'Seconds', width: '5em', numeric: true, cell: (s) => (s.duration === null || s.duration === undefined ? '—' : s.duration.toFixed(3)), sortValue: (s) => sortable(s.duration) },
  {
    title: 'Status',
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
