// Numbers, sizes and positions as the page writes them.

const numberFormat = new Intl.NumberFormat('en');

export function count(n) {
  return n === null || n === undefined ? '—' : numberFormat.format(n);
}

export function bytesText(n) {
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

export function plural(n, one, many) {
  return `${count(n)} ${n === 1 ? one : many}`;
}

export function hex(n, digits) {
  return n.toString(16).toUpperCase().padStart(digits, '0');
}
