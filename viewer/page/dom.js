// Making and filling elements. Everything that comes from the archive
// (names, paths, bytes) reaches the page as text (textContent, text nodes,
// attributes) or as a Blob of a type checked first; nothing is parsed as
// markup.

export const byId = (id) => document.getElementById(id);

// Makes an element: props.class, props.text and other attributes.
export function el(tag, props, ...children) {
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

export function setStatus(node, text, isError) {
  node.textContent = text;
  node.classList.toggle('error', Boolean(isError));
  node.hidden = !text;
}

// A name and its value in a list of facts (dl).
export function addFact(list, name, value) {
  list.append(el('dt', { text: name }), el('dd', { text: value }));
}

// A colour of the look in force, for the canvases.
export function cssColor(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

// 'light' or 'dark': the look in force.
function currentLook() {
  return getComputedStyle(document.documentElement).colorScheme === 'dark' ? 'dark' : 'light';
}

// Sizes a canvas's bitmap to the pixels it covers and clears it; its 2D
// context, and the bitmap's size.
export function freshCanvas(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  ctx.clearRect(0, 0, width, height);
  return { ctx, width, height, ratio };
}

// Marks a canvas as drawn, of what and in which look, for whoever waits on
// it (the browser test does).
export function markDrawn(canvas, what) {
  canvas.dataset.drawn = what;
  canvas.dataset.look = currentLook();
}

// What each column of a table says, folded under the table.
export function columnLegend(columns) {
  const list = el('dl');
  for (const column of columns) addFact(list, column.title, column.help);
  return el('details', { class: 'columns' }, el('summary', { text: 'What the columns say' }), list);
}
