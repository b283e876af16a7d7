// What both grids share (table.js over rows the page holds, paged_table.js
// over rows the server holds): the heading of sort buttons over a scrolling
// body, the template of the columns shown, the marks of the sorted column,
// a row's cells, and where a key moves the selection.

import { el } from './dom.js';

export const ROW_HEIGHT = 26; // px, every row of a table

// Builds the grid into host: a heading row of sort buttons (a column's help,
// when it has one, in its button's title) and a body holding a spacer, a
// layer for the rows in view, and the text shown when there are none.
export function buildGrid(host, columns, label, onSort) {
  host.textContent = '';
  host.setAttribute('role', 'grid');
  host.setAttribute('aria-label', label);
  host.tabIndex = 0;
  const head = el('div', { class: 'vhead', role: 'row', 'aria-rowindex': 1 });
  head.style.gridTemplateColumns = columnTemplate(columns, columns.map(() => true));
  const headButtons = columns.map((column, i) => {
    const sort = `Sort by ${column.title.toLowerCase()}`;
    const button = el('button', { type: 'button', text: column.title, title: column.help ? `${column.help} (${sort.toLowerCase()})` : sort });
    button.addEventListener('click', () => onSort(i));
    const cell = el('div', { role: 'columnheader', class: column.numeric ? 'num' : null, 'aria-sort': 'none' }, button);
    head.append(cell);
    return { button, cell };
  });
  const body = el('div', { class: 'vbody', role: 'rowgroup' });
  const spacer = el('div', { class: 'vspacer' });
  const layer = el('div');
  const empty = el('div', { class: 'vempty', hidden: true });
  body.append(spacer, layer, empty);
  host.append(head, body);
  return { head, headButtons, body, spacer, layer, empty };
}

// The grid template of the columns shown.
export function columnTemplate(columns, shown) {
  return columns.filter((_, i) => shown[i]).map((c) => c.width).join(' ');
}

// Marks the sorted column in the heading: its aria-sort and an arrow.
export function markSorted(headButtons, columns, sortColumn, sortDown) {
  headButtons.forEach(({ button, cell }, i) => {
    const on = i === sortColumn;
    cell.setAttribute('aria-sort', on ? (sortDown ? 'descending' : 'ascending') : 'none');
    button.textContent = columns[i].title;
    if (on) button.append(el('span', { class: 'arrow', 'aria-hidden': 'true', text: sortDown ? '▼' : '▲' }));
  });
}

// A row's cells of the columns shown; empty cells for a row not yet here.
export function appendCells(line, columns, shown, row) {
  for (const [i, column] of columns.entries()) {
    if (!shown[i]) continue;
    const cell = el('span', { role: 'gridcell', class: column.numeric ? 'num' : null });
    if (row) {
      const content = column.cell(row);
      if (content instanceof Node) cell.append(content);
      else cell.textContent = content;
    }
    line.append(cell);
  }
}

// The place a key moves the selection to in a view of count rows, from the
// place current (-1 for none), with page rows to a page; null for a key the
// grid leaves alone. Enter and Space select the row the grid is on.
export function keyTarget(key, current, count, page) {
  let next;
  switch (key) {
    case 'ArrowDown': next = current + 1; break;
    case 'ArrowUp': next = current < 0 ? 0 : current - 1; break;
    case 'PageDown': next = current + page; break;
    case 'PageUp': next = current - page; break;
    case 'Home': next = 0; break;
    case 'End': next = count - 1; break;
    case 'Enter':
    case ' ':
      next = current < 0 ? 0 : current;
      break;
    default: return null;
  }
  return Math.min(count - 1, Math.max(0, next));
}
