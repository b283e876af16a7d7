// The archive viewer: lists the clusters and speech clusters the server
// found, shows a cluster's entries (a virtualized, sortable, filterable
// grid), a picture of how they use the cluster file, a resource's bytes and
// preview, and a speech sample's waveform and player.
//
// This module starts the page; the others each hold one part of it, and
// state.js the state they share.

import { loadArchive } from './archive.js';
import { selectEntry, setupCluster } from './cluster.js';
import { setupResource } from './resource.js';
import { setupSample } from './sample.js';
import { setupSpeech } from './speech.js';
import { renderStrip, setupStrip } from './strip.js';
import { renderWaveforms } from './waveform.js';

setupStrip({ select: selectEntry });
setupSample();
setupCluster();
setupResource();
setupSpeech();
window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
  renderStrip();
  renderWaveforms();
});
loadArchive();
