// A cluster: its facts and its entries, a grid sorted by a click on a
// heading and filtered as you type.

import { entriesUrl, getJSON, isAbort } from './api.js';
import { addFact, byId, columnLegend, el, setStatus } from './dom.js';
import { bytesText, count, hex, plural } from './format.js';
import { clearResource, showResource } from './resource.js';
import { state, startRequest } from './state.js';
import { renderStrip, setStripEntries } from './strip.js';
import { VirtualTable } from './table.js';

const view = {
  heading: byId('cluster-heading'),
  status: byId('cluster-status'),
  body: byId('cluster-body'),
  facts: byId('cluster-facts'),
  filter: byId('entry-filter'),
  count: byId('entry-count'),
};

function kindCell(e) {
  return el('span', { class: e.kind === 'past_end' ? 'tag bad' : 'tag', text: e.kind === 'past_end' ? 'past end' : e.kind });
}

// A number with its hexadecimal beside it, as file names and dumps write it.
function withHex(n, digits, prefix) {
  return el('span', null, count(n), el('span', { class: 'hexnum', text: `${prefix}${hex(n, digits)}` }));
}

const REPEATED = 7; // the column of the repeated names

const columns = [
  { title: 'Section', help: 'The section of the index the entry is in, from 0; the S of its file name', width: '4.6em', numeric: true, cell: (e) => String(e.section), sortValue: (e) => e.section },
  { title: 'Entry', help: 'The entry\'s place in its section, from 0', width: '4.6em', numeric: true, cell: (e) => String(e.entry), sortValue: (e) => e.entry },
  { title: 'Id', help: 'The resource\'s id, in decimal and in hexadecimal: the HHHHHHHH of its file name', width: 'minmax(8.5em, 1fr)', numeric: true, cell: (e) => withHex(e.id, 8, ''), sortValue: (e) => e.id },
  { title: 'Name', help: 'The name its file is extracted as: the id in hexadecimal, a dot, the section', width: 'minmax(7.5em, 1.4fr)', cell: (e) => e.name, sortValue: (e) => e.name },
  { title: 'Offset', help: 'Where its bytes begin in the cluster file, in bytes, decimal and hexadecimal', width: 'minmax(8.5em, 1fr)', numeric: true, cell: (e) => withHex(e.offset, 1, '0x'), sortValue: (e) => e.offset },
  { title: 'Size', help: 'How many bytes it has', width: 'minmax(5em, 1fr)', numeric: true, cell: (e) => count(e.size), sortValue: (e) => e.size },
  { title: 'Kind', help: 'What its first bytes look like (an image, a WAVE sound, text, data), or past end when the file ends before its bytes do', width: '5.6em', cell: kindCell, sortValue: (e) => e.kind },
  {
    title: 'Repeated',
    help: 'Marked when another entry has the same output name, so that one file would take the place of the other',
    width: '5.8em',
    cell: (e) => (e.repeated ? el('span', { class: 'tag bad', title: 'Another entry has the same output name', text: 'repeated' }) : ''),
    sortValue: (e) => (e.repeated ? 1 : 0),
  },
];

const table = new VirtualTable(byId('entry-table'), columns, {
  label: 'Entries of the cluster',
  idPrefix: 'entry',
  onSelect: (entry) => showResource(entry),
});

// A predicate for the filter text: an id in decimal or hexadecimal (0x
// optional), or a part of the output name.
function entryFilter(text) {
  const query = text.trim().toLowerCase();
  if (!query) return null;
  const decimal = /^\d+$/.test(query) ? Number(query) : null;
  const hexMatch = /^(?:0x)?([0-9a-f]+)$/.exec(query);
  const hexValue = hexMatch ? parseInt(hexMatch[1], 16) : null;
  return (e) => e.id === decimal || e.id === hexValue || e.lowerName.includes(query);
}

function renderFacts(cluster) {
  view.facts.textContent = '';
  addFact(view.facts, 'File', cluster.file || 'none found by the masks');
  addFact(view.facts, 'Size', cluster.bytes === null || cluster.bytes === undefined ? '—' : bytesText(cluster.bytes));
  addFact(view.facts, 'Entries', `${count(state.entries.length)} in ${plural(cluster.sections, 'section', 'sections')}`);
}

function renderCount() {
  const shown = table.view.length;
  const all = state.entries.length;
  view.count.textContent = shown === all ? plural(all, 'entry', 'entries') : `${count(shown)} of ${plural(all, 'entry', 'entries')}`;
}

function applyFilter() {
  table.setFilter(entryFilter(view.filter.value));
  renderCount();
}

export async function openCluster(cluster) {
  const signal = startRequest('cluster');
  state.cluster = cluster;
  view.heading.textContent = `Cluster ${cluster.name}`;
  setStatus(view.status, 'Loading the entries…');
  view.body.hidden = true;
  clearResource();
  let listing;
  try {
    listing = await getJSON(entriesUrl(cluster.cluster), signal);
  } catch (err) {
    if (!isAbort(err)) setStatus(view.status, `The entries could not be read: ${err.message}`, true);
    return;
  }
  const entries = listing.entries || [];
  entries.forEach((e, row) => {
    e.row = row;
    e.lowerName = String(e.name).toLowerCase();
  });
  state.entries = entries;
  state.selectedEntry = null;
  setStatus(view.status, '');
  view.body.hidden = false;
  renderFacts(cluster);
  // The column of repeated names only where one is.
  table.showColumn(REPEATED, entries.some((e) => e.repeated));
  table.setRows(entries, 'The cluster has no entries.');
  applyFilter();
  setStripEntries(entries, cluster.bytes);
  renderStrip();
}

// Selects an entry (an index into state.entries) as a click on its row does.
export function selectEntry(row) {
  table.select(row, false);
}

// The entries' indices in the grid's sort order, the filter aside.
export function entryOrder() {
  return table.order;
}

export function setupCluster() {
  byId('entry-table').after(columnLegend(columns));
  view.filter.addEventListener('input', applyFilter);
  // Down from the filter goes on into the grid.
  view.filter.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowDown' && table.view.length) {
      event.preventDefault();
      table.focus();
      table.select(table.view[0], false);
    }
  });
}
