// A virtualized grid: a heading row of sort buttons over a scrolling body
// whose spacer is as high as every row together; only the rows in view are
// elements. The grid itself takes the focus and names the selected row as
// its active descendant; keys move the selection (arrows, Page Up/Down,
// Home, End, Enter and Space select), and a click selects too.

import { el } from './dom.js';
import { appendCells, buildGrid, columnTemplate, keyTarget, markSorted, ROW_HEIGHT } from './grid.js';

export class VirtualTable {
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

    this.shown = columns.map(() => true);
    this.template = columnTemplate(columns, this.shown);
    Object.assign(this, buildGrid(host, columns, options.label, (i) => this.sortBy(i)));

    this.body.addEventListener('scroll', () => this.schedule());
    // Keys pressed on the grid itself; those on a sort button are the button's.
    host.addEventListener('keydown', (event) => {
      if (event.target === host) this.key(event);
    });
    this.layer.addEventListener('click', (event) => {
      const row = event.target.closest('.vrow');
      if (row) this.select(Number(row.dataset.row), false);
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
    this.version = (this.version || 0) + 1;
    this.render();
  }

  setRows(rows, emptyText) {
    this.rows = rows;
    this.emptyText = emptyText;
    this.selected = -1;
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
    markSorted(this.headButtons, this.columns, this.sortColumn, this.sortDown);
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
      const selected = rowIndex === this.selected;
      const line = el('div', {
        class: `vrow${place % 2 ? ' odd' : ''}${selected ? ' active' : ''}`,
        role: 'row',
        id: this.rowId(rowIndex),
        'aria-rowindex': place + 2,
        'aria-selected': selected ? 'true' : 'false',
      });
      line.dataset.row = rowIndex;
      line.style.top = `${place * ROW_HEIGHT}px`;
      line.style.height = `${ROW_HEIGHT}px`;
      line.style.gridTemplateColumns = this.template;
      appendCells(line, this.columns, this.shown, this.rows[rowIndex]);
      fragment.append(line);
    }
    this.layer.replaceChildren(fragment);
    // The active descendant is the selected row while it is an element.
    const place = this.position.get(this.selected);
    if (place !== undefined && place >= first && place < last) {
      this.host.setAttribute('aria-activedescendant', this.rowId(this.selected));
    } else {
      this.host.removeAttribute('aria-activedescendant');
    }
  }

  rowId(rowIndex) {
    return `${this.idPrefix}-${rowIndex}`;
  }

  // Selects the row (an index into rows); from a key press or a click the
  // callback runs, and the row is scrolled into view.
  select(rowIndex, quiet) {
    this.selected = rowIndex;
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
    const next = keyTarget(event.key, current, this.view.length, page);
    if (next === null) return;
    event.preventDefault();
    if (next !== current || event.key === 'Enter' || event.key === ' ') this.select(this.view[next], false);
  }
}
