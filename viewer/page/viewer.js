// The archive viewer: lists the clusters and speech clusters the server found,
// shows a cluster's entries (a virtualized, sortable, filterable table), a
// picture of how they use the cluster file, a resource's bytes and preview,
// and a speech sample's waveform and player.
//
// Everything that comes from the archive (names, paths, bytes) reaches the
// page as text (textContent, text nodes, attributes) or as a Blob of a type
// checked here; nothing is parsed as markup.
'use strict';

(() => {
  const HEX_PAGE = 4096; // bytes a hex page loads
  const TEXT_PREVIEW = 64 * 1024; // bytes of a text resource shown
  const IMAGE_PREVIEW = 16 * 1024 * 1024; // largest image previewed
  const WAVE_PREFIX = 4 * 1024 * 1024; // bytes of a sample drawn at most
  const ROW_HEIGHT = 26; // px, every row of a table

  const $ = (id) => document.getElementById(id);

  // Makes an element: props.class, props.text and other attributes.
  function el(tag, props, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(props || {})) {
      if (value === undefined || value === null || value === false) continue;
      if (key === 'class') node.className = value;
      else if (key === 'text') node.textContent = value;
      else node.setAttribute(key, value === true ? '' : String(value));
    }
    for (const child of children) {
      if (child !== null && child !== undefined) node.append(child);
    }
    return node;
  }

  function setStatus(node, text, isError) {
    node.textContent = text;
    node.classList.toggle('error', Boolean(isError));
    node.hidden = !text;
  }

  const numberFormat = new Intl.NumberFormat('en');
  function count(n) {
    return n === null || n === undefined ? '—' : numberFormat.format(n);
  }
  function bytesText(n) {
    if (n === null || n === undefined) return '—';
    if (n < 1024) return `${count(n)} bytes`;
    const units = ['KiB', 'MiB', 'GiB', 'TiB'];
    let value = n;
    let unit = -1;
    while (value >= 1024 && unit < units.length - 1) {
      value /= 1024;
      unit += 1;
    }
    return `${value.toFixed(value < 10 ? 1 : 0)} ${units[unit]} (${count(n)} bytes)`;
  }
  function plural(n, one, many) {
    return `${count(n)} ${n === 1 ? one : many}`;
  }
  function hex(n, digits) {
    return n.toString(16).toUpperCase().padStart(digits, '0');
  }
  function isAbort(err) {
    return err && err.name === 'AbortError';
  }

  // ---- Requests -----------------------------------------------------------

  // The error a failed response carries: its JSON {"error"} text, else its
  // status line.
  async function responseError(resp) {
    let text = '';
    try {
      const body = await resp.text();
      try {
        const parsed = JSON.parse(body);
        if (parsed && typeof parsed.error === 'string') text = parsed.error;
      } catch (_) {
        text = body.slice(0, 200);
      }
    } catch (_) {
      // no body
    }
    return new Error(`${resp.status} ${resp.statusText || ''}`.trim() + (text ? `: ${text}` : ''));
  }

  async function getJSON(url, signal) {
    const resp = await fetch(url, { signal, headers: { Accept: 'application/json' } });
    if (!resp.ok) throw await responseError(resp);
    return resp.json();
  }

  // Up to length bytes of url from start, by a Range request; a server that
  // answers with the whole body is read only as far as needed. Returns the
  // bytes and the whole size where the response tells it.
  async function fetchRange(url, start, length, signal) {
    const resp = await fetch(url, { signal, headers: { Range: `bytes=${start}-${start + length - 1}` } });
    if (resp.status === 416) {
      await resp.body?.cancel();
      return { bytes: new Uint8Array(0), total: null };
    }
    if (!resp.ok) throw await responseError(resp);
    if (resp.status === 206) {
      const range = /\/(\d+)\s*$/.exec(resp.headers.get('Content-Range') || '');
      const bytes = new Uint8Array(await resp.arrayBuffer());
      return { bytes: bytes.subarray(0, length), total: range ? Number(range[1]) : null };
    }
    const declared = resp.headers.get('Content-Length');
    const total = declared === null ? null : Number(declared);
    const wanted = start + length;
    const reader = resp.body.getReader();
    const parts = [];
    let got = 0;
    while (got < wanted) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      got += value.length;
    }
    if (got >= wanted) await reader.cancel();
    const whole = new Uint8Array(got);
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    return { bytes: whole.slice(start, wanted), total };
  }

  // ---- A virtualized table ------------------------------------------------
  //
  // A heading row of sort buttons over a scrolling body whose spacer is as
  // high as every row together; only the rows in view are elements. Keys
  // move the selection (arrows, Page Up/Down, Home, End) while the body has
  // the focus; a click selects too.

  class VirtualTable {
    constructor(host, columns, options) {
      this.host = host;
      this.columns = columns;
      this.onSelect = options.onSelect;
      this.idPrefix = options.idPrefix;
      this.rows = [];
      this.order = []; // every row's index, in sort order
      this.view = []; // the indices shown: order, filtered
      this.position = new Map(); // row index -> place in view
      this.filter = null;
      this.sortColumn = null;
      this.sortDown = false;
      this.selected = -1; // row index
      this.frame = 0;

      const template = columns.map((c) => c.width).join(' ');
      host.textContent = '';
      host.setAttribute('role', 'grid');
      host.setAttribute('aria-label', options.label);
      this.head = el('div', { class: 'vhead', role: 'row', 'aria-rowindex': 1 });
      this.head.style.gridTemplateColumns = template;
      this.headButtons = columns.map((column, i) => {
        const button = el('button', { type: 'button', text: column.title, title: `Sort by ${column.title.toLowerCase()}` });
        button.addEventListener('click', () => this.sortBy(i));
        const cell = el('div', { role: 'columnheader', class: column.numeric ? 'num' : null, 'aria-sort': 'none' }, button);
        this.head.append(cell);
        return { button, cell };
      });
      this.body = el('div', { class: 'vbody', tabindex: 0, role: 'rowgroup' });
      this.spacer = el('div', { class: 'vspacer' });
      this.layer = el('div');
      this.empty = el('div', { class: 'vempty', hidden: true });
      this.body.append(this.spacer, this.layer, this.empty);
      host.append(this.head, this.body);
      this.template = template;

      this.body.addEventListener('scroll', () => this.schedule());
      this.body.addEventListener('keydown', (event) => this.key(event));
      this.layer.addEventListener('click', (event) => {
        const row = event.target.closest('.vrow');
        if (row) this.select(Number(row.dataset.row), false);
      });
      new ResizeObserver(() => this.schedule()).observe(this.body);
    }

    setRows(rows, emptyText) {
      this.rows = rows;
      this.emptyText = emptyText;
      this.selected = -1;
      this.body.removeAttribute('aria-activedescendant');
      this.order = rows.map((_, i) => i);
      // As high as the rows, within bounds; the filter does not change it.
      this.body.style.height = `${Math.min(12, Math.max(3, rows.length)) * ROW_HEIGHT + 2}px`;
      if (this.sortColumn !== null) this.sortOrder();
      this.body.scrollTop = 0;
      this.refilter();
    }

    setFilter(predicate) {
      this.filter = predicate;
      this.refilter();
    }

    refilter() {
      const { rows, filter } = this;
      this.view = filter ? this.order.filter((i) => filter(rows[i])) : this.order.slice();
      this.reindex();
    }

    reindex() {
      this.version = (this.version || 0) + 1;
      this.position = new Map();
      this.view.forEach((rowIndex, place) => this.position.set(rowIndex, place));
      this.host.setAttribute('aria-rowcount', this.view.length + 1);
      this.spacer.style.height = `${this.view.length * ROW_HEIGHT}px`;
      this.empty.hidden = this.view.length > 0;
      this.empty.textContent = this.rows.length ? 'No row matches the filter.' : this.emptyText || 'Nothing here.';
      this.render();
    }

    sortBy(columnIndex) {
      if (this.sortColumn === columnIndex) this.sortDown = !this.sortDown;
      else {
        this.sortColumn = columnIndex;
        this.sortDown = false;
      }
      this.headButtons.forEach(({ button, cell }, i) => {
        const on = i === this.sortColumn;
        cell.setAttribute('aria-sort', on ? (this.sortDown ? 'descending' : 'ascending') : 'none');
        button.textContent = this.columns[i].title;
        if (on) button.append(el('span', { class: 'arrow', 'aria-hidden': 'true', text: this.sortDown ? '▼' : '▲' }));
      });
      this.sortOrder();
      this.refilter();
      this.reveal();
    }

    sortOrder() {
      const column = this.columns[this.sortColumn];
      const keys = this.rows.map(column.sortValue);
      const sign = this.sortDown ? -1 : 1;
      this.order.sort((a, b) => {
        const x = keys[a];
        const y = keys[b];
        if (x < y) return -sign;
        if (x > y) return sign;
        return a - b;
      });
    }

    schedule() {
      if (!this.frame) {
        this.frame = requestAnimationFrame(() => {
          this.frame = 0;
          this.render();
        });
      }
    }

    render() {
      const height = this.body.clientHeight || 360;
      const first = Math.max(0, Math.floor(this.body.scrollTop / ROW_HEIGHT) - 2);
      const last = Math.min(this.view.length, first + Math.ceil(height / ROW_HEIGHT) + 5);
      // The same rows as last time stay as they are.
      const shape = `${first}:${last}:${this.selected}:${this.version}`;
      if (shape === this.shape) return;
      this.shape = shape;
      const fragment = document.createDocumentFragment();
      for (let place = first; place < last; place += 1) {
        const rowIndex = this.view[place];
        const row = this.rows[rowIndex];
        const selected = rowIndex === this.selected;
        const line = el('div', {
          class: `vrow${place % 2 ? ' odd' : ''}${selected ? ' active' : ''}`,
          role: 'row',
          id: `${this.idPrefix}-${rowIndex}`,
          'aria-rowindex': place + 2,
          'aria-selected': selected ? 'true' : 'false',
        });
        line.dataset.row = rowIndex;
        line.style.top = `${place * ROW_HEIGHT}px`;
        line.style.height = `${ROW_HEIGHT}px`;
        line.style.gridTemplateColumns = this.template;
        for (const column of this.columns) {
          const cell = el('span', { role: 'gridcell', class: column.numeric ? 'num' : null });
          const content = column.cell(row);
          if (content instanceof Node) cell.append(content);
          else cell.textContent = content;
          line.append(cell);
        }
        fragment.append(line);
      }
      this.layer.replaceChildren(fragment);
    }

    // Selects the row (an index into rows); from a key press or a click the
    // callback runs, and the row is scrolled into view.
    select(rowIndex, quiet) {
      this.selected = rowIndex;
      if (rowIndex >= 0) this.body.setAttribute('aria-activedescendant', `${this.idPrefix}-${rowIndex}`);
      this.reveal();
      this.render();
      if (!quiet && rowIndex >= 0) this.onSelect(this.rows[rowIndex], rowIndex);
    }

    reveal() {
      const place = this.position.get(this.selected);
      if (place === undefined) return;
      const top = place * ROW_HEIGHT;
      const height = this.body.clientHeight;
      if (top < this.body.scrollTop) this.body.scrollTop = top;
      else if (top + ROW_HEIGHT > this.body.scrollTop + height) this.body.scrollTop = top + ROW_HEIGHT - height;
    }

    key(event) {
      if (!this.view.length) return;
      const page = Math.max(1, Math.floor(this.body.clientHeight / ROW_HEIGHT) - 1);
      const current = this.position.has(this.selected) ? this.position.get(this.selected) : -1;
      let next;
      switch (event.key) {
        case 'ArrowDown': next = current + 1; break;
        case 'ArrowUp': next = current < 0 ? 0 : current - 1; break;
        case 'PageDown': next = current + page; break;
        case 'PageUp': next = current - page; break;
        case 'Home': next = 0; break;
        case 'End': next = this.view.length - 1; break;
        case 'Enter':
        case ' ':
          next = current < 0 ? 0 : current;
          break;
        default: return;
      }
      event.preventDefault();
      next = Math.min(this.view.length - 1, Math.max(0, next));
      if (next !== current || event.key === 'Enter' || event.key === ' ') this.select(this.view[next], false);
    }
  }

  // ---- The archive --------------------------------------------------------

  const state = {
    archive: null,
    cluster: null, // the cluster record of /api/archive shown
    entries: [],
    selectedEntry: null,
    speech: null,
    strip: null,
  };

  function problemText(p) {
    const what = p.problem === 'past_end' ? 'runs past the end of the file'
      : p.problem === 'beyond_position_limit' ? 'lies beyond the largest position the format holds'
        : p.problem;
    return `${p.name} (section ${p.section}, entry ${p.entry}, offset ${count(p.offset)}, ${count(p.size)} bytes) ${what}`;
  }

  function pickButton(pressedGroup, onPick, ...content) {
    const button = el('button', { type: 'button', class: 'pick', 'aria-pressed': 'false' }, ...content);
    button.dataset.group = pressedGroup;
    button.addEventListener('click', () => {
      for (const other of document.querySelectorAll(`.pick[data-group="${pressedGroup}"]`)) {
        other.setAttribute('aria-pressed', other === button ? 'true' : 'false');
      }
      onPick();
    });
    return button;
  }

  function renderArchive(archive) {
    state.archive = archive;
    const indexPath = $('index-path');
    indexPath.textContent = archive.index ? `Index ${archive.index}` : 'No index';

    const list = $('cluster-list');
    list.textContent = '';
    const clusters = archive.clusters || [];
    setStatus($('archive-status'), clusters.length ? '' : 'The index names no cluster.');
    for (const cluster of clusters) {
      const problems = cluster.problems || [];
      const file = cluster.file
        ? el('span', { class: 'file', text: cluster.file })
        : el('span', { class: 'mark', text: 'no file found by the masks' });
      const counts = el('span', {
        class: 'counts',
        text: `${plural(cluster.sections, 'section', 'sections')} · ${plural(cluster.entries, 'entry', 'entries')} · ${cluster.bytes === null || cluster.bytes === undefined ? 'no file' : bytesText(cluster.bytes)}`,
      });
      const button = pickButton('cluster', () => openCluster(cluster), el('span', { class: 'name', text: cluster.name }), ' ', file, counts);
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
      list.append(item);
    }

    const strays = archive.files_not_in_index || [];
    $('stray-files').hidden = strays.length === 0;
    const strayList = $('stray-list');
    strayList.textContent = '';
    for (const path of strays) strayList.append(el('li', { text: path }));

    const speechList = $('speech-list');
    speechList.textContent = '';
    const speech = archive.speech || [];
    setStatus($('speech-status'), speech.length ? '' : 'No speech cluster was given.');
    for (const cluster of speech) {
      const counts = el('span', {
        class: 'counts',
        text: cluster.slots === null || cluster.slots === undefined ? 'no table' : plural(cluster.slots, 'slot', 'slots'),
      });
      const button = pickButton('speech', () => openSpeech(cluster), el('span', { class: 'file', text: cluster.file }), counts);
      if (!cluster.valid) button.append(el('span', { class: 'mark', text: 'not valid' }));
      const item = el('li', null, button);
      if (cluster.problem) item.append(el('p', { class: 'problems', text: cluster.problem }));
      speechList.append(item);
    }
  }

  async function loadArchive() {
    try {
      renderArchive(await getJSON('/api/archive'));
    } catch (err) {
      setStatus($('archive-status'), `The archive could not be read: ${err.message}`, true);
    }
  }

  // ---- A cluster: its entries and strip -----------------------------------

  let entryTable = null;
  let clusterRequest = null;

  function entryTableColumns() {
    const kindCell = (e) => el('span', { class: e.kind === 'past_end' ? 'tag bad' : 'tag', text: e.kind === 'past_end' ? 'past end' : e.kind });
    return [
      { title: 'Section', width: '4.6em', numeric: true, cell: (e) => String(e.section), sortValue: (e) => e.section },
      { title: 'Entry', width: '4.6em', numeric: true, cell: (e) => String(e.entry), sortValue: (e) => e.entry },
      { title: 'Id', width: 'minmax(5em, 1fr)', numeric: true, cell: (e) => String(e.id), sortValue: (e) => e.id },
      { title: 'Name', width: 'minmax(7.5em, 1.4fr)', cell: (e) => e.name, sortValue: (e) => e.name },
      { title: 'Offset', width: 'minmax(5em, 1fr)', numeric: true, cell: (e) => count(e.offset), sortValue: (e) => e.offset },
      { title: 'Size', width: 'minmax(5em, 1fr)', numeric: true, cell: (e) => count(e.size), sortValue: (e) => e.size },
      { title: 'Kind', width: '5.6em', cell: kindCell, sortValue: (e) => e.kind },
      {
        title: 'Repeated',
        width: '5.8em',
        cell: (e) => (e.repeated ? el('span', { class: 'tag bad', title: 'Another entry has the same output name', text: 'repeated' }) : ''),
        sortValue: (e) => (e.repeated ? 1 : 0),
      },
    ];
  }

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

  async function openCluster(cluster) {
    if (clusterRequest) clusterRequest.abort();
    clusterRequest = new AbortController();
    const { signal } = clusterRequest;
    state.cluster = cluster;
    $('cluster-heading').textContent = `Cluster ${cluster.name}`;
    setStatus($('cluster-status'), 'Loading the entries…');
    $('cluster-body').hidden = true;
    clearResource();
    let listing;
    try {
      listing = await getJSON(`/api/clusters/${cluster.cluster}/entries`, signal);
    } catch (err) {
      if (!isAbort(err)) setStatus($('cluster-status'), `The entries could not be read: ${err.message}`, true);
      return;
    }
    const entries = listing.entries || [];
    for (const e of entries) e.lowerName = String(e.name).toLowerCase();
    state.entries = entries;
    state.selectedEntry = null;
    setStatus($('cluster-status'), '');
    $('cluster-body').hidden = false;

    const facts = $('cluster-facts');
    facts.textContent = '';
    addFact(facts, 'File', cluster.file || 'none found by the masks');
    addFact(facts, 'Size', cluster.bytes === null || cluster.bytes === undefined ? '—' : bytesText(cluster.bytes));
    addFact(facts, 'Entries', `${count(entries.length)} in ${plural(cluster.sections, 'section', 'sections')}`);

    if (!entryTable) {
      entryTable = new VirtualTable($('entry-table'), entryTableColumns(), {
        label: 'Entries of the cluster',
        idPrefix: 'entry',
        onSelect: (entry) => showResource(entry),
      });
    }
    entryTable.setRows(entries, 'The cluster has no entries.');
    applyEntryFilter();
    state.strip = stripModel(entries, cluster.bytes);
    drawStrip();
  }

  function applyEntryFilter() {
    if (!entryTable) return;
    entryTable.setFilter(entryFilter($('entry-filter').value));
    const shown = entryTable.view.length;
    const all = state.entries.length;
    $('entry-count').textContent = shown === all ? plural(all, 'entry', 'entries') : `${count(shown)} of ${plural(all, 'entry', 'entries')}`;
  }

  function addFact(list, name, value) {
    list.append(el('dt', { text: name }), el('dd', { text: value }));
  }

  // How the entries use the file: disjoint segments [start, end) with the
  // number of entries over each (0: no entry), up to the larger of the file
  // size and the furthest end.
  function stripModel(entries, fileSize) {
    const used = entries.filter((e) => e.size > 0);
    const starts = new Float64Array(used.length);
    const ends = new Float64Array(used.length);
    used.forEach((e, i) => {
      starts[i] = e.offset;
      ends[i] = e.offset + e.size;
    });
    starts.sort();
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

    const stats = { used: 0, shared: 0, unused: 0, unusedRanges: 0, past: 0 };
    const limit = size === null ? Infinity : size;
    for (const s of segments) {
      const inside = Math.max(0, Math.min(s.end, limit) - s.start);
      if (s.depth === 0 && inside > 0) { stats.unused += inside; stats.unusedRanges += 1; }
      if (s.depth === 1) stats.used += inside;
      if (s.depth > 1) stats.shared += inside;
    }
    stats.pastEntries = size === null ? 0 : entries.filter((e) => e.offset + e.size > size).length;
    stats.past = size === null ? 0 : Math.max(0, furthest - size);
    return { segments, extent, size, stats };
  }

  // The class of a segment: 0 used, 1 unused, 2 shared, 3 past the end, -1
  // outside the file and every entry.
  function segmentClass(segment, size) {
    if (size !== null && segment.start >= size) return segment.depth > 0 ? 3 : -1;
    if (segment.depth === 0) return 1;
    return segment.depth === 1 ? 0 : 2;
  }

  function cssColor(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  }

  function drawStrip() {
    const model = state.strip;
    const canvas = $('strip');
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    ctx.clearRect(0, 0, width, height);
    const summary = $('strip-summary');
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
    const st = model.stats;
    const parts = [
      `${bytesText(st.used)} used by one entry`,
      `${bytesText(st.shared)} shared`,
      `${bytesText(st.unused)} used by no entry${st.unusedRanges ? ` in ${plural(st.unusedRanges, 'range', 'ranges')}` : ''}`,
    ];
    if (st.pastEntries) parts.push(`${plural(st.pastEntries, 'entry runs', 'entries run')} past the end (${bytesText(st.past)} beyond it)`);
    summary.textContent = `${parts.join('; ')}.`;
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

  function setupStrip() {
    const canvas = $('strip');
    canvas.addEventListener('mousemove', (event) => {
      const position = stripPosition(event);
      $('strip-hover').textContent = position === null ? '\u00a0' : describeStripAt(position);
    });
    canvas.addEventListener('mouseleave', () => { $('strip-hover').textContent = '\u00a0'; });
    // A click selects the first entry (in table order) over that byte.
    canvas.addEventListener('click', (event) => {
      const position = stripPosition(event);
      if (position === null || !entryTable) return;
      const hit = entryTable.order.find((i) => {
        const e = state.entries[i];
        return e.size > 0 && e.offset <= position && position < e.offset + e.size;
      });
      if (hit !== undefined) entryTable.select(hit, false);
    });
    new ResizeObserver(() => drawStrip()).observe(canvas);
  }

  // ---- A resource ---------------------------------------------------------

  let resourceRequest = null;
  let objectUrls = [];
  const hexView = { url: null, size: 0, loaded: 0, loading: false };

  function clearResource() {
    if (resourceRequest) resourceRequest.abort();
    resourceRequest = null;
    for (const url of objectUrls) URL.revokeObjectURL(url);
    objectUrls = [];
    $('resource-preview').textContent = '';
    $('resource-hex').textContent = '';
    $('resource-body').hidden = true;
    setStatus($('resource-status'), 'Pick an entry in the table.');
  }

  function entryUrl(entry) {
    return `/api/clusters/${state.cluster.cluster}/sections/${entry.section}/entries/${entry.entry}`;
  }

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

  function showResource(entry) {
    clearResource();
    resourceRequest = new AbortController();
    const { signal } = resourceRequest;
    state.selectedEntry = entry;
    drawStrip();
    setStatus($('resource-status'), '');
    $('resource-body').hidden = false;
    $('resource-heading').textContent = `Resource ${entry.name}`;
    const facts = $('resource-facts');
    facts.textContent = '';
    addFact(facts, 'Kind', KIND_TEXT[entry.kind] || entry.kind);
    addFact(facts, 'Id', `${entry.id} (0x${hex(entry.id, 8)})`);
    addFact(facts, 'Place', `section ${entry.section}, entry ${entry.entry}`);
    addFact(facts, 'Offset', `${count(entry.offset)} (0x${hex(entry.offset, 1)})`);
    addFact(facts, 'Size', bytesText(entry.size));
    if (entry.repeated) addFact(facts, 'Name', 'repeated: another entry has the same output name');

    const url = entryUrl(entry);
    const save = $('resource-save');
    save.href = url;
    save.download = entry.name;
    save.textContent = `Save ${entry.name}`;

    Object.assign(hexView, { url, size: entry.size, loaded: 0, loading: false });
    updateHexBar();
    if (entry.size > 0) loadHexPage(signal);
    showPreview(entry, url, signal);
  }

  function updateHexBar() {
    const more = $('resource-more');
    const done = hexView.loaded >= hexView.size;
    more.disabled = done || hexView.loading;
    $('resource-shown').textContent = hexView.size === 0 ? 'No bytes.'
      : `${count(hexView.loaded)} of ${plural(hexView.size, 'byte', 'bytes')} shown`;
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
    if (hexView.loading || hexView.loaded >= hexView.size) return;
    hexView.loading = true;
    updateHexBar();
    const { url } = hexView;
    try {
      const length = Math.min(HEX_PAGE, hexView.size - hexView.loaded);
      const { bytes } = await fetchRange(url, hexView.loaded, length, signal);
      if (url !== hexView.url) return;
      if (bytes.length === 0) {
        // The file holds no more of it (an entry past the end).
        $('resource-hex').append(document.createTextNode(`(no more bytes after ${count(hexView.loaded)})\n`));
        hexView.size = hexView.loaded;
      } else {
        $('resource-hex').append(document.createTextNode(hexLines(bytes, hexView.loaded)));
        hexView.loaded += bytes.length;
      }
    } catch (err) {
      if (isAbort(err)) return;
      $('resource-hex').append(el('span', { class: 'error', text: `The bytes could not be read: ${err.message}` }), '\n');
      hexView.size = hexView.loaded;
    } finally {
      if (url === hexView.url) {
        hexView.loading = false;
        updateHexBar();
      }
    }
  }

  const IMAGE_TYPES = {
    png: { type: 'image/png', magic: (b) => b.length >= 8 && [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a].every((v, k) => b[k] === v) },
    jpeg: { type: 'image/jpeg', magic: (b) => b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff },
    gif: { type: 'image/gif', magic: (b) => b.length >= 6 && /^GIF8[79]a$/.test(String.fromCharCode(...b.subarray(0, 6))) },
    bmp: { type: 'image/bmp', magic: (b) => b.length >= 2 && b[0] === 0x42 && b[1] === 0x4d },
  };

  async function showPreview(entry, url, signal) {
    const box = $('resource-preview');
    const note = (text, isError) => box.replaceChildren(el('p', { class: isError ? 'status error' : 'muted', text }));
    const image = IMAGE_TYPES[entry.kind];
    try {
      if (image) {
        if (entry.size > IMAGE_PREVIEW) return note(`Not previewed: larger than ${bytesText(IMAGE_PREVIEW)}.`);
        note('Loading the preview…');
        const { bytes } = await fetchRange(url, 0, entry.size, signal);
        if (!image.magic(bytes)) return note(`Not previewed: the bytes do not begin as a ${entry.kind.toUpperCase()} file does.`);
        const objectUrl = URL.createObjectURL(new Blob([bytes], { type: image.type }));
        objectUrls.push(objectUrl);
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
        const audio = el('audio', { controls: true, preload: 'metadata', 'aria-label': `Play ${entry.name}` });
        audio.addEventListener('error', () => box.append(el('p', { class: 'status error', text: 'The browser could not play this sound.' })));
        audio.src = url;
        box.replaceChildren(audio);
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

  // ---- Speech clusters ----------------------------------------------------

  let slotTable = null;
  let speechRequest = null;

  function slotTableColumns() {
    const opt = (v) => (v === null || v === undefined ? '—' : count(v));
    const num = (v) => (v === null || v === undefined ? -1 : v);
    return [
      { title: 'Slot', width: '4em', numeric: true, cell: (s) => String(s.slot), sortValue: (s) => s.slot },
      { title: 'Offset', width: 'minmax(5em, 1fr)', numeric: true, cell: (s) => count(s.offset), sortValue: (s) => s.offset },
      { title: 'Name', width: 'minmax(8em, 1.4fr)', cell: (s) => s.name || '—', sortValue: (s) => s.name || '' },
      { title: 'Stored', width: 'minmax(4.5em, 1fr)', numeric: true, cell: (s) => opt(s.stored), sortValue: (s) => num(s.stored) },
      { title: 'Rate', width: '5.4em', numeric: true, cell: (s) => opt(s.rate), sortValue: (s) => num(s.rate) },
      { title: 'Ch', width: '2.8em', numeric: true, cell: (s) => opt(s.channels), sortValue: (s) => num(s.channels) },
      { title: 'Bits', width: '3.2em', numeric: true, cell: (s) => opt(s.bits), sortValue: (s) => num(s.bits) },
      { title: 'Seconds', width: '5em', numeric: true, cell: (s) => (s.duration === null || s.duration === undefined ? '—' : s.duration.toFixed(3)), sortValue: (s) => num(s.duration) },
      {
        title: 'Status',
        width: 'minmax(4.5em, 0.8fr)',
        cell: (s) => el('span', { class: s.status === 'ok' ? 'tag' : 'tag bad', text: s.repeated ? `${s.status}, repeated` : s.status }),
        sortValue: (s) => s.status,
      },
    ];
  }

  async function openSpeech(cluster) {
    if (speechRequest) speechRequest.abort();
    speechRequest = new AbortController();
    const { signal } = speechRequest;
    state.speech = cluster;
    $('speech-cluster-heading').textContent = `Speech cluster ${cluster.file}`;
    setStatus($('speech-cluster-status'), 'Loading the slots…');
    $('speech-body').hidden = true;
    clearSample();
    let listing;
    try {
      listing = await getJSON(`/api/speech/${cluster.speech}/slots`, signal);
    } catch (err) {
      if (!isAbort(err)) setStatus($('speech-cluster-status'), `The slots could not be read: ${err.message}`, true);
      return;
    }
    const slots = listing.slots || [];
    setStatus($('speech-cluster-status'), '');
    $('speech-body').hidden = false;
    const samples = slots.filter((s) => s.status === 'ok').length;
    $('slot-count').textContent = `${plural(slots.length, 'slot', 'slots')}, ${plural(samples, 'sample', 'samples')} to play`;
    if (!slotTable) {
      slotTable = new VirtualTable($('slot-table'), slotTableColumns(), {
        label: 'Slots of the speech cluster',
        idPrefix: 'slot',
        onSelect: (slot) => showSample(slot),
      });
    }
    slotTable.setRows(slots, 'The table has no slots.');
  }

  // ---- A speech sample ----------------------------------------------------

  let sampleRequest = null;
  const wave = { columns: null, drawnFraction: 0, duration: 0 };

  function clearSample() {
    if (sampleRequest) sampleRequest.abort();
    sampleRequest = null;
    const audio = $('sample-audio');
    audio.pause();
    audio.removeAttribute('src');
    audio.load();
    wave.columns = null;
    $('sample-body').hidden = true;
    setStatus($('sample-status'), 'Pick a slot in the table.');
  }

  function formatText(slot) {
    if (!slot.rate) return '—';
    const channels = slot.channels === 1 ? 'mono' : slot.channels === 2 ? 'stereo' : plural(slot.channels, 'channel', 'channels');
    return `${count(slot.rate)} Hz, ${slot.bits}-bit PCM, ${channels}`;
  }

  function showSample(slot) {
    clearSample();
    $('sample-heading').textContent = slot.name ? `Sample ${slot.name}` : `Slot ${slot.slot}`;
    if (slot.status !== 'ok' || !slot.name) {
      setStatus($('sample-status'), slot.status === 'empty' ? `Slot ${slot.slot} is empty.` : `Slot ${slot.slot} cannot be played: ${slot.status}.`, slot.status !== 'empty');
      return;
    }
    sampleRequest = new AbortController();
    const { signal } = sampleRequest;
    setStatus($('sample-status'), '');
    $('sample-body').hidden = false;
    const facts = $('sample-facts');
    facts.textContent = '';
    addFact(facts, 'Slot', `${slot.slot}, offset ${count(slot.offset)}`);
    addFact(facts, 'Format', formatText(slot));
    addFact(facts, 'Duration', `${slot.duration.toFixed(3)} s`);
    addFact(facts, 'Sizes', `${bytesText(slot.stored)} stored, ${bytesText(slot.decoded)} decoded`);
    if (slot.repeated) addFact(facts, 'Name', 'repeated: another slot has the same offset');

    const url = `/api/speech/${state.speech.speech}/slots/${slot.slot}.wav`;
    const audio = $('sample-audio');
    audio.setAttribute('aria-label', `Play ${slot.name}`);
    audio.src = url;
    const save = $('sample-save');
    save.href = url;
    save.download = slot.name;
    save.textContent = `Save ${slot.name}`;
    loadWaveform(url, slot, signal);
  }

  // The format and the data of a WAVE file's prefix: null when it is not a
  // PCM WAVE file of 8 or 16 bits.
  function parseWave(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const tag = (at) => String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
    if (bytes.length < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return null;
    let at = 12;
    let format = null;
    while (at + 8 <= bytes.length) {
      const id = tag(at);
      const size = view.getUint32(at + 4, true);
      const body = at + 8;
      if (id === 'fmt ' && body + 16 <= bytes.length) {
        format = {
          code: view.getUint16(body, true),
          channels: view.getUint16(body + 2, true),
          rate: view.getUint32(body + 4, true),
          blockAlign: view.getUint16(body + 12, true),
          bits: view.getUint16(body + 14, true),
        };
      } else if (id === 'data') {
        if (!format || format.code !== 1 || (format.bits !== 8 && format.bits !== 16) || !format.channels) return null;
        return { format, start: body, size, available: Math.max(0, Math.min(size, bytes.length - body)) };
      }
      at = body + size + (size & 1);
    }
    return null;
  }

  async function loadWaveform(url, slot, signal) {
    const note = $('waveform-note');
    note.textContent = 'Loading the waveform…';
    try {
      const { bytes } = await fetchRange(url, 0, Math.min(WAVE_PREFIX, slot.decoded || WAVE_PREFIX), signal);
      const parsed = parseWave(bytes);
      if (!parsed) {
        note.textContent = 'No waveform: not an 8- or 16-bit PCM WAVE file.';
        return;
      }
      wave.parsed = parsed;
      wave.bytes = bytes;
      wave.columns = null;
      const fraction = parsed.size ? parsed.available / parsed.size : 1;
      wave.drawnFraction = fraction;
      wave.duration = slot.duration;
      note.textContent = fraction < 1
        ? `The first ${(slot.duration * fraction).toFixed(2)} s of ${slot.duration.toFixed(3)} s drawn.`
        : '';
      drawWaveform();
    } catch (err) {
      if (!isAbort(err)) note.textContent = `The waveform could not be loaded: ${err.message}`;
    }
  }

  // Minimum and maximum (-1..1) over every channel, per pixel column.
  function waveColumns(width) {
    const { parsed, bytes } = wave;
    const { channels, bits } = parsed.format;
    const frameBytes = parsed.format.blockAlign || channels * (bits / 8);
    const totalFrames = Math.floor(parsed.size / frameBytes);
    const frames = Math.floor(parsed.available / frameBytes);
    const view = new DataView(bytes.buffer, bytes.byteOffset + parsed.start, parsed.available);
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
          const v = bits === 8 ? (view.getUint8(at) - 128) / 128 : view.getInt16(at, true) / 32768;
          if (v < lo) lo = v;
          if (v > hi) hi = v;
        }
      }
      low[x] = lo > hi ? 0 : lo;
      high[x] = lo > hi ? 0 : hi;
    }
    return { low, high, drawn, width };
  }

  function drawWaveform() {
    const canvas = $('waveform');
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    ctx.clearRect(0, 0, width, height);
    if (!wave.parsed || $('sample-body').hidden) return;
    if (!wave.columns || wave.columns.width !== width) wave.columns = waveColumns(width);
    const { low, high, drawn } = wave.columns;
    const middle = height / 2;
    ctx.fillStyle = cssColor('--wave-axis');
    ctx.fillRect(0, Math.floor(middle), width, Math.max(1, Math.round(ratio)));
    ctx.fillStyle = cssColor('--wave');
    for (let x = 0; x < drawn; x += 1) {
      const top = middle - high[x] * (middle - 2);
      const bottom = middle - low[x] * (middle - 2);
      ctx.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
    const audio = $('sample-audio');
    if (wave.duration > 0 && audio.currentTime > 0) {
      ctx.fillStyle = cssColor('--past');
      const x = Math.min(width - 1, Math.round((audio.currentTime / wave.duration) * width));
      ctx.fillRect(x, 0, Math.max(1, Math.round(ratio)), height);
    }
  }

  function setupSample() {
    const audio = $('sample-audio');
    audio.addEventListener('timeupdate', () => drawWaveform());
    audio.addEventListener('seeked', () => drawWaveform());
    audio.addEventListener('error', () => {
      if (audio.getAttribute('src')) setStatus($('sample-status'), 'The browser could not play this sample.', true);
    });
    // A click on the waveform seeks there.
    $('waveform').addEventListener('click', (event) => {
      if (!wave.duration || !audio.getAttribute('src')) return;
      const rect = event.currentTarget.getBoundingClientRect();
      audio.currentTime = Math.min(1, Math.max(0, (event.clientX - rect.left) / rect.width)) * wave.duration;
    });
    new ResizeObserver(() => drawWaveform()).observe($('waveform'));
  }

  // ---- Start --------------------------------------------------------------

  function start() {
    setupStrip();
    setupSample();
    $('entry-filter').addEventListener('input', applyEntryFilter);
    // Down from the filter goes on into the table.
    $('entry-filter').addEventListener('keydown', (event) => {
      if (event.key === 'ArrowDown' && entryTable && entryTable.view.length) {
        event.preventDefault();
        entryTable.body.focus();
        entryTable.select(entryTable.view[0], false);
      }
    });
    $('resource-more').addEventListener('click', () => loadHexPage(resourceRequest && resourceRequest.signal));
    $('resource-hex').addEventListener('scroll', (event) => {
      const pre = event.currentTarget;
      if (pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 40) loadHexPage(resourceRequest && resourceRequest.signal);
    });
    window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
      drawStrip();
      drawWaveform();
    });
    loadArchive();
  }

  start();
})();
