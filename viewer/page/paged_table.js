// A grid over rows the server holds: it asks for pages of them as they come
// into view (the first ones first), and the server sorts and filters them.
// It looks and answers like table.js's grid (sort buttons in a heading row,
// the grid taking the focus, the selected row its active descendant, the
// arrows, Page Up/Down, Home, End, Enter and Space). Its scroll height is
// capped far below the browser's limit on an element's height and mapped
// onto the rows, so that a million rows scroll from the first to the last.

import { el } from './dom.js';
import { appendCells, buildGrid, columnTemplate, keyTarget, markSorted, ROW_HEIGHT } from './grid.js';

const PAGE_ROWS = 500; // rows asked at once
const KEPT_PAGES = 40; // pages kept while they are out of view
const SCROLL_CAP = 4000000; // px, the spacer's greatest height

export class PagedTable {
  // options: label, idPrefix, onSelect(row), onCount(matched, total), and
  // fetchRows({from, count, sort, order, filter, row}, signal), which gives
  // a promise of the server's page {entries, matched, total, place}.
  constructor(host, columns, options) {
    this.host = host;
    this.columns = columns;
    this.options = options;
    this.count = 0; // rows the filter keeps
    this.total = 0;
    this.pages = new Map(); // page number -> rows, or null while asked
    this.generation = 0; // of the sort and filter: older answers are dropped
    this.controller = null;
    this.sortColumn = null;
    this.sortDown = false;
    this.filter = '';
    this.selected = -1; // the selected row's number
    this.selectedPlace = -1; // its place in the view, -1 when not in it
    this.pinned = null; // {scrollTop, virtual}: the position set to reveal a row
    this.frame = 0;
    this.shown = columns.map(() => true);

    this.template = columnTemplate(columns, this.shown);
    Object.assign(this, buildGrid(host, columns, options.label, (i) => this.sortBy(i)));

    this.body.addEventListener('scroll', () => this.schedule());
    host.addEventListener('keydown', (event) => {
      if (event.target === host) this.key(event);
    });
    this.layer.addEventListener('click', (event) => {
      const line = event.target.closest('.vrow');
      if (!line || line.dataset.place === undefined) return;
      const place = Number(line.dataset.place);
      const row = this.rowAt(place);
      if (row) this.choose(row, place, false);
    });
    new ResizeObserver(() => this.schedule()).observe(this.body);
  }

  focus() {
    this.host.focus();
  }

  // Shows or hides a column (an index into columns).
  showColumn(index, shown) {
    if (this.shown[index] === shown) return;
    this.shown[index] = shown;
    this.headButtons[index].cell.hidden = !shown;
    this.template = columnTemplate(this.columns, this.shown);
    this.head.style.gridTemplateColumns = this.template;
    this.shape = null;
    this.render();
  }

  // A new set of rows (another cluster): nothing selected, the first page asked for.
  async open(total, emptyText) {
    this.total = total;
    this.emptyText = emptyText;
    this.selected = -1;
    this.selectedPlace = -1;
    this.filter = '';
    // As high as the rows, within bounds; the filter does not change it.
    this.body.style.height = `${Math.min(12, Math.max(3, total)) * ROW_HEIGHT + 2}px`;
    this.body.scrollTop = 0;
    await this.reload(false);
  }

  setFilter(text) {
    this.filter = text;
    this.body.scrollTop = 0;
    return this.reload(false);
  }

  query(from, count, extra) {
    const column = this.sortColumn === null ? null : this.columns[this.sortColumn];
    const asked = { from, count, filter: this.filter, ...extra };
    if (column) {
      asked.sort = column.key;
      asked.order = this.sortDown ? 'desc' : 'asc';
    }
    return asked;
  }

  // Asks the rows anew after a change of sort or filter, the page in view
  // first; reveal scrolls to the selected row in its new place.
  async reload(reveal) {
    this.generation += 1;
    const generation = this.generation;
    if (this.controller) this.controller.abort();
    this.controller = new AbortController();
    this.pages = new Map();
    const firstPage = Math.floor(Math.floor(this.virtualTop() / ROW_HEIGHT) / PAGE_ROWS);
    const extra = this.selected >= 0 ? { row: this.selected } : {};
    let page;
    try {
      page = await this.options.fetchRows(this.query(firstPage * PAGE_ROWS, PAGE_ROWS, extra), this.controller.signal);
    } catch (err) {
      // A later sort or filter took this one's place and aborted it: no failure.
      if (generation !== this.generation) return;
      throw err;
    }
    if (generation !== this.generation) return;
    this.count = page.matched;
    this.total = page.total;
    this.pages.set(firstPage, page.entries);
    this.selectedPlace = page.place === null || page.place === undefined ? -1 : page.place;
    this.host.setAttribute('aria-rowcount', this.count + 1);
    this.spacer.style.height = `${Math.min(this.count * ROW_HEIGHT, SCROLL_CAP)}px`;
    this.empty.hidden = this.count > 0;
    this.empty.textContent = this.total ? 'No row matches the filter.' : this.emptyText || 'Nothing here.';
    this.shape = null;
    this.options.onCount(this.count, this.total);
    if (reveal) this.reveal();
    this.render();
  }

  sortBy(columnIndex) {
    if (this.sortColumn === columnIndex) this.sortDown = !this.sortDown;
    else {
      this.sortColumn = columnIndex;
      this.sortDown = false;
    }
    markSorted(this.headButtons, this.columns, this.sortColumn, this.sortDown);
    return this.reload(true);
  }

  // The height of every row together, and how far down the rows the view's top is.
  fullHeight() {
    return this.count * ROW_HEIGHT;
  }

  scale() {
    const view = this.body.clientHeight;
    const room = Math.min(this.fullHeight(), SCROLL_CAP) - view;
    return room > 0 ? Math.max(1, (this.fullHeight() - view) / room) : 1;
  }

  virtualTop() {
    const top = this.body.scrollTop;
    if (this.pinned && this.pinned.scrollTop === top) return this.pinned.virtual;
    this.pinned = null;
    return top * this.scale();
  }

  setVirtualTop(virtual) {
    this.body.scrollTop = virtual / this.scale();
    this.pinned = { scrollTop: this.body.scrollTop, virtual };
  }

  rowAt(place) {
    const page = this.pages.get(Math.floor(place / PAGE_ROWS));
    return page ? page[place % PAGE_ROWS] : undefined;
  }

  // The row at a place, asked for when its page is not here; null past the end.
  async fetchRowAt(place) {
    const row = this.rowAt(place);
    if (row) return row;
    const generation = this.generation;
    await this.ask(Math.floor(place / PAGE_ROWS));
    return generation === this.generation ? this.rowAt(place) || null : null;
  }

  async ask(pageNumber) {
    if (this.pages.has(pageNumber)) return this.pending && this.pending.get(pageNumber);
    this.pages.set(pageNumber, null);
    const generation = this.generation;
    const signal = this.controller.signal;
    const asking = this.options.fetchRows(this.query(pageNumber * PAGE_ROWS, PAGE_ROWS, {}), signal).then((page) => {
      if (generation !== this.generation) return;
      this.pages.set(pageNumber, page.entries);
      this.forget(pageNumber);
      this.shape = null;
      this.schedule();
    }, (err) => {
      if (generation === this.generation) this.pages.delete(pageNumber);
      if (err.name !== 'AbortError') throw err;
    });
    if (!this.pending || this.pendingGeneration !== generation) {
      this.pending = new Map();
      this.pendingGeneration = generation;
    }
    this.pending.set(pageNumber, asking);
    await asking;
    this.pending.delete(pageNumber);
  }

  // Drops the pages furthest from the one just come once too many are kept.
  forget(near) {
    if (this.pages.size <= KEPT_PAGES) return;
    const far = [...this.pages.keys()].filter((n) => this.pages.get(n) !== null)
      .sort((a, b) => Math.abs(b - near) - Math.abs(a - near));
    for (const n of far.slice(0, this.pages.size - KEPT_PAGES)) this.pages.delete(n);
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
    const virtual = this.virtualTop();
    const first = Math.max(0, Math.floor(virtual / ROW_HEIGHT) - 2);
    const last = Math.min(this.count, first + Math.ceil(height / ROW_HEIGHT) + 5);
    const shift = this.body.scrollTop - virtual; // from a row's place in every row to its place in the spacer
    const shape = `${first}:${last}:${this.selected}:${this.generation}:${Math.round(shift)}`;
    if (shape === this.shape) return;
    this.shape = shape;
    const fragment = document.createDocumentFragment();
    let selectedShown = false;
    for (let place = first; place < last; place += 1) {
      const row = this.rowAt(place);
      if (!row) this.ask(Math.floor(place / PAGE_ROWS)).catch(() => {});
      const selected = row !== undefined && row !== null && row.row === this.selected;
      selectedShown = selectedShown || selected;
      const line = el('div', {
        class: `vrow${place % 2 ? ' odd' : ''}${selected ? ' active' : ''}`,
        role: 'row',
        id: row ? this.rowId(row.row) : null,
        'aria-rowindex': place + 2,
        'aria-selected': selected ? 'true' : 'false',
        'aria-busy': row ? null : 'true',
      });
      line.dataset.place = place;
      line.style.top = `${place * ROW_HEIGHT + shift}px`;
      line.style.height = `${ROW_HEIGHT}px`;
      line.style.gridTemplateColumns = this.template;
      appendCells(line, this.columns, this.shown, row);
      fragment.append(line);
    }
    this.layer.replaceChildren(fragment);
    if (selectedShown) this.host.setAttribute('aria-activedescendant', this.rowId(this.selected));
    else this.host.removeAttribute('aria-activedescendant');
  }

  rowId(rowNumber) {
    return `${this.options.idPrefix}-${rowNumber}`;
  }

  // Selects a row the grid has, at its place; the callback runs unless quiet.
  choose(row, place, quiet) {
    this.selected = row.row;
    this.selectedPlace = place;
    this.reveal();
    this.render();
    if (!quiet) this.options.onSelect(row);
  }

  // Selects the row at a place of the view, asking for it when needed.
  async selectPlace(place) {
    const row = await this.fetchRowAt(place);
    if (row) this.choose(row, place, false);
  }

  // Selects a row by its number, wherever it is in the view (or not in it,
  // when the filter leaves it out); the row, as the server gives it.
  async selectRow(rowNumber) {
    const generation = this.generation;
    const signal = this.controller.signal;
    const [own, placed] = await Promise.all([
      this.options.fetchRows({ from: rowNumber, count: 1 }, signal),
      this.options.fetchRows(this.query(0, 0, { row: rowNumber }), signal),
    ]);
    const row = own.entries[0];
    if (!row || generation !== this.generation) return null;
    this.choose(row, placed.place === null || placed.place === undefined ? -1 : placed.place, false);
    return row;
  }

  reveal() {
    const place = this.selectedPlace;
    if (place < 0) return;
    const top = place * ROW_HEIGHT;
    const height = this.body.clientHeight;
    const virtual = this.virtualTop();
    if (top < virtual) this.setVirtualTop(top);
    else if (top + ROW_HEIGHT > virtual + height) this.setVirtualTop(top + ROW_HEIGHT - height);
  }

  key(event) {
    if (!this.count) return;
    const page = Math.max(1, Math.floor(this.body.clientHeight / ROW_HEIGHT) - 1);
    const current = this.selectedPlace;
    const next = keyTarget(event.key, current, this.count, page);
    if (next === null) return;
    event.preventDefault();
    if (next !== current || event.key === 'Enter' || event.key === ' ') this.selectPlace(next).catch(() => {});
  }
}
