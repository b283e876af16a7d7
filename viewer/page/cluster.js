// A cluster: its facts and its entries, a grid sorted by a click on a
// heading and filtered as you type (once the typing pauses); the server
// holds the rows, sorts and filters them, and gives them a page at a time.

import { entryPageUrl, getBytes, getJSON, isAbort, layoutUrl } from './api.js';
import { addFact, byId, columnLegend, el, setStatus } from './dom.js';
import { bytesText, count, hex, plural } from './format.js';
import { clearResource, showResource } from './resource.js';
import { state, startRequest } from './state.js';
import { renderStrip, setStripLayout } from './strip.js';
import { PagedTable } from './paged_table.js';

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
// ms without a keystroke before the filter typed is asked for: each request
// runs the filter over every row, so one per keystroke would mostly be
// thrown away.
const FILTER_PAUSE = 200;
let filterTimer = 0; // the filter's request waiting for the typing to pause

const columns = [
  { title: 'Section', key: 'section', help: 'The section of the index the entry is in, from 0; the S of its file name', width: '4.6em', numeric: true, cell: (e) => String(e.section), sortValue: (e) => e.section },
  { title: 'Entry', key: 'entry', help: 'The entry\'s place in its section, from 0', width: '4.6em', numeric: true, cell: (e) => String(e.entry), sortValue: (e) => e.entry },
  { title: 'Id', key: 'id', help: 'The resource\'s id, in decimal and in hexadecimal: the HHHHHHHH of its file name', width: 'minmax(8.5em, 1fr)', numeric: true, cell: (e) => withHex(e.id, 8, ''), sortValue: (e) => e.id },
  { title: 'Name', key: 'name', help: 'The name its file is extracted as: the id in hexadecimal, a dot, the section', width: 'minmax(7.5em, 1.4fr)', cell: (e) => e.name, sortValue: (e) => e.name },
  { title: 'Offset', key: 'offset', help: 'Where its bytes begin in the cluster file, in bytes, decimal and hexadecimal', width: 'minmax(8.5em, 1fr)', numeric: true, cell: (e) => withHex(e.offset, 1, '0x'), sortValue: (e) => e.offset },
  { title: 'Size', key: 'size', help: 'How many bytes it has', width: 'minmax(5em, 1fr)', numeric: true, cell: (e) => count(e.size), sortValue: (e) => e.size },
  { title: 'Kind', key: 'kind', help: 'What its first bytes look like (an image, a WAVE sound, text, data), or past end when the file ends before its bytes do', width: '5.6em', cell: kindCell, sortValue: (e) => e.kind },
  {
    title: 'Repeated',
    key: 'repeated',
    help: 'Marked when another entry has the same output name, so that one file would take the place of the other',
    width: '5.8em',
    cell: (e) => (e.repeated ? el('span', { class: 'tag bad', title: 'Another entry has the same output name', text: 'repeated' }) : ''),
    sortValue: (e) => (e.repeated ? 1 : 0),
  },
];

const table = new PagedTable(byId('entry-table'), columns, {
  label: 'Entries of the cluster',
  idPrefix: 'entry',
  onSelect: (entry) => showResource(entry),
  onCount: () => renderCount(),
  fetchRows: (query, signal) => getJSON(entryPageUrl(state.cluster.cluster, query), signal),
});

function renderFacts(cluster) {
  view.facts.textContent = '';
  addFact(view.facts, 'File', cluster.file || 'none found by the masks');
  addFact(view.facts, 'Size', cluster.bytes === null || cluster.bytes === undefined ? '—' : bytesText(cluster.bytes));
  addFact(view.facts, 'Entries', `${count(table.total)} in ${plural(cluster.sections, 'section', 'sections')}`);
}

function renderCount() {
  const shown = table.count;
  const all = table.total;
  view.count.textContent = shown === all ? plural(all, 'entry', 'entries') : `${count(shown)} of ${plural(all, 'entry', 'entries')}`;
}

function cancelFilter() {
  clearTimeout(filterTimer);
  filterTimer = 0;
}

// Asks for the rows of the filter typed, unless the grid shows them already.
function applyFilter() {
  cancelFilter();
  if (view.filter.value === table.filter) return Promise.resolve();
  return table.setFilter(view.filter.value).catch((err) => {
    if (!isAbort(err)) setStatus(view.status, `The entries could not be read: ${err.message}`, true);
  });
}

// A keystroke in the filter: an emptied box shows every row at once, other
// text waits for the typing to pause.
function filterTyped() {
  cancelFilter();
  if (view.filter.value === '') applyFilter();
  else filterTimer = setTimeout(applyFilter, FILTER_PAUSE);
}

export async function openCluster(cluster) {
  const signal = startRequest('cluster');
  state.cluster = cluster;
  view.heading.textContent = `Cluster ${cluster.name}`;
  setStatus(view.status, 'Loading the entries…');
  view.body.hidden = true;
  clearResource();
  state.selectedEntry = null;
  state.strip = null;
  cancelFilter();
  view.filter.value = '';
  // The column of repeated names only where one is: the server says whether
  // any entry of the cluster repeats a name, as a page holds only some rows.
  table.showColumn(REPEATED, Boolean(cluster.repeats));
  // The first rows first; the layout for the strip after them.
  try {
    await table.open(cluster.entries, 'The cluster has no entries.');
  } catch (err) {
    if (!isAbort(err)) setStatus(view.status, `The entries could not be read: ${err.message}`, true);
    return;
  }
  if (signal.aborted) return;
  setStatus(view.status, '');
  view.body.hidden = false;
  renderFacts(cluster);
  renderStrip();
  let layout;
  try {
    layout = await getBytes(layoutUrl(cluster.cluster), signal);
  } catch (err) {
    if (!isAbort(err)) setStatus(view.status, `The layout of the entries could not be read: ${err.message}`, true);
    return;
  }
  // The strip's model of a large cluster takes a long task to build: the
  // rows already in the page are painted first, not held up by it.
  await afterNextPaint();
  if (signal.aborted) return;
  setStripLayout(layout, cluster.bytes);
  renderStrip();
}

// Resolves once the browser has painted the next frame.
function afterNextPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

// Selects an entry by its row (its place in the cluster) as a click on it
// does; the entry, once the server has given it.
export function selectEntry(row) {
  return table.selectRow(row);
}

export function setupCluster() {
  byId('entry-table').after(columnLegend(columns));
  view.filter.addEventListener('input', filterTyped);
  view.filter.addEventListener('keydown', (event) => {
    // Enter asks for the filter typed without waiting.
    if (event.key === 'Enter') applyFilter();
    // Down from the filter goes on into the grid, filtered by what is typed.
    if (event.key === 'ArrowDown' && (table.count || filterTimer)) {
      event.preventDefault();
      const typed = view.filter.value;
      applyFilter().then(() => {
        // Not once the user has typed on, or gone elsewhere, meanwhile.
        if (!table.count || view.filter.value !== typed || document.activeElement !== view.filter) return;
        table.focus();
        table.selectPlace(0).catch(() => {});
      });
    }
  });
}
