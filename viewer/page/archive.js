// The sidebar: the clusters of the index with their files, counts and
// problems, the files not in the index, and the speech clusters.

import { KeyError, archiveUrl, getJSON } from './api.js';
import { openCluster } from './cluster.js';
import { byId, el, setStatus } from './dom.js';
import { bytesText, count, hex, plural } from './format.js';
import { hasKey } from './key.js';
import { openSpeech } from './speech.js';
import { state } from './state.js';

const view = {
  indexPath: byId('index-path'),
  status: byId('archive-status'),
  clusters: byId('cluster-list'),
  strays: byId('stray-files'),
  strayList: byId('stray-list'),
  speechStatus: byId('speech-status'),
  speech: byId('speech-list'),
};

function problemText(p) {
  const what = p.problem === 'past_end' ? 'runs past the end of the file'
    : p.problem === 'beyond_position_limit' ? 'lies beyond the largest position the format holds'
      : p.problem;
  return `${p.name} (section ${p.section}, entry ${p.entry}, offset ${count(p.offset)} = 0x${hex(p.offset, 1)}, ${count(p.size)} bytes) ${what}`;
}

// Scrolls the panel's top into the window when it is not there: what a
// pick opens is seen to open.
function revealPanel(panel) {
  const { top } = panel.getBoundingClientRect();
  if (top < 0 || top > window.innerHeight - 80) panel.scrollIntoView({ block: 'start' });
}

// Instead of the viewer: how to open it, and why (a key refused).
function showNoKey(reason) {
  byId('viewer-main').hidden = true;
  byId('no-key').hidden = false;
  byId('no-key-reason').textContent = reason || '';
}

// A button of a list of which one is pressed at a time: the one last picked.
function pickButton(group, onPick, ...content) {
  const button = el('button', { type: 'button', class: 'pick', 'aria-pressed': 'false' }, ...content);
  group.push(button);
  button.addEventListener('click', () => {
    for (const other of group) other.setAttribute('aria-pressed', other === button ? 'true' : 'false');
    onPick();
  });
  return button;
}

function renderClusters(clusters) {
  view.clusters.textContent = '';
  setStatus(view.status, clusters.length ? '' : 'The index names no cluster.');
  const group = [];
  for (const cluster of clusters) {
    const problems = cluster.problems || [];
    const file = cluster.file
      ? el('span', { class: 'file', text: cluster.file })
      : el('span', { class: 'mark', text: 'no file found by the masks' });
    const counts = el('span', {
      class: 'counts',
      text: `${plural(cluster.sections, 'section', 'sections')} · ${plural(cluster.entries, 'entry', 'entries')} · ${cluster.bytes === null || cluster.bytes === undefined ? 'no file' : bytesText(cluster.bytes)}`,
    });
    const button = pickButton(group, () => {
      revealPanel(byId('cluster-panel'));
      openCluster(cluster);
    }, el('span', { class: 'name', text: cluster.name }), ' ', file, counts);
    if (problems.length) button.append(el('span', { class: 'mark', text: plural(problems.length, 'problem', 'problems') }));
    const item = el('li', null, button);
    if ((cluster.other_files || []).length) {
      item.append(el('p', { class: 'muted', text: `Also found for it: ${cluster.other_files.join(', ')}` }));
    }
    if (problems.length) {
      const ul = el('ul', { class: 'problems' });
      for (const p of problems.slice(0, 20)) ul.append(el('li', { text: problemText(p) }));
      if (problems.length > 20) ul.append(el('li', { text: `and ${count(problems.length - 20)} more` }));
      item.append(ul);
    }
    view.clusters.append(item);
  }
}

function renderStrays(strays) {
  view.strays.hidden = strays.length === 0;
  view.strayList.textContent = '';
  for (const path of strays) view.strayList.append(el('li', { text: path }));
}

function renderSpeech(speech) {
  view.speech.textContent = '';
  setStatus(view.speechStatus, speech.length ? '' : 'No speech cluster was given.');
  const group = [];
  for (const cluster of speech) {
    const counts = el('span', {
      class: 'counts',
      text: cluster.slots === null || cluster.slots === undefined ? 'no table' : plural(cluster.slots, 'slot', 'slots'),
    });
    const button = pickButton(group, () => {
      revealPanel(byId('speech-panel'));
      openSpeech(cluster);
    }, el('span', { class: 'file', text: cluster.file }), counts);
    if (!cluster.valid) button.append(el('span', { class: 'mark', text: 'not valid' }));
    const item = el('li', null, button);
    if (cluster.problem) item.append(el('p', { class: 'problems', text: cluster.problem }));
    view.speech.append(item);
  }
}

function renderArchive() {
  const { archive } = state;
  view.indexPath.textContent = archive.index ? `Index ${archive.index}` : 'No index';
  renderClusters(archive.clusters || []);
  renderStrays(archive.files_not_in_index || []);
  renderSpeech(archive.speech || []);
}

export async function loadArchive() {
  if (!hasKey()) {
    showNoKey('This tab holds no key: the address it was opened with had none.');
    return;
  }
  try {
    state.archive = await getJSON(archiveUrl());
  } catch (err) {
    if (err instanceof KeyError) showNoKey(`The server did not take this tab's key (${err.message}); a key of an earlier run of the server is no longer taken.`);
    else setStatus(view.status, `The archive could not be read: ${err.message}`, true);
    return;
  }
  renderArchive();
}
