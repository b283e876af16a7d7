// The page's state, all in one object: the archive, what is shown of it,
// and the requests under way. The panels change it and draw from it.

export const state = {
  archive: null, // the document of /api/archive
  cluster: null, // the record of archive.clusters shown
  selectedEntry: null, // the entry selected, as /api/clusters/C/entries gives it (row: its place in the cluster)
  strip: null, // how the entries use the cluster file, from /api/clusters/C/layout (strip.js)
  speech: null, // the record of archive.speech shown
  hex: { url: null, size: 0, loaded: 0, loading: false }, // the selected resource's bytes paged in
  objectUrls: [], // of the resource's preview, revoked when it goes
  requests: { cluster: null, resource: null, speech: null, sample: null }, // AbortControllers
};

// Aborts the request of that kind under way, if any.
export function stopRequest(kind) {
  if (state.requests[kind]) state.requests[kind].abort();
  state.requests[kind] = null;
}

// Aborts the request of that kind under way and starts another: its signal.
export function startRequest(kind) {
  stopRequest(kind);
  state.requests[kind] = new AbortController();
  return state.requests[kind].signal;
}

// The signal of the request of that kind under way, if any.
export function requestSignal(kind) {
  return state.requests[kind] && state.requests[kind].signal;
}
