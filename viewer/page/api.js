// The viewer's server: its routes, JSON documents and byte ranges. Every
// request carries the key (key.js); a URL that the browser fetches by
// itself (an <audio> src, a Save link) carries a capability instead.

import { forgetKey, withKey } from './key.js';

export const archiveUrl = () => '/api/archive';
export const entriesUrl = (cluster) => `/api/clusters/${cluster}/entries`;
// A page of a cluster's entries: query holds from, count and, where given,
// sort, order, filter and row.
export function entryPageUrl(cluster, query) {
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(query)) {
    if (value !== undefined && value !== null && value !== '') params.set(name, String(value));
  }
  return `${entriesUrl(cluster)}?${params}`;
}
export const layoutUrl = (cluster) => `/api/clusters/${cluster}/layout`;
export const resourceUrl = (cluster, entry) => `/api/clusters/${cluster}/sections/${entry.section}/entries/${entry.entry}`;
export const slotsUrl = (speech) => `/api/speech/${speech}/slots`;
export const sampleUrl = (speech, slot) => `/api/speech/${speech}/slots/${slot}.wav`;

// Refused for want of a valid key: the page then tells how to open it.
export class KeyError extends Error {}

// url with a capability for it: a URL for the browser to fetch by itself,
// which cannot carry the key. Each lasts some minutes (seconds in the
// answer) and is for that url alone.
export async function capabilityUrl(url, signal) {
  const { capability, seconds } = await getJSON(`/api/capability?for=${url}`, signal);
  return { url: `${url}?cap=${capability}`, until: Date.now() + seconds * 1000 };
}

export function isAbort(err) {
  return err && err.name === 'AbortError';
}

// The error a failed response carries: its JSON {"error"} text, which says
// what is wrong in words, else a sentence with the status.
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
  if (resp.status === 403) {
    forgetKey();
    return new KeyError(text || 'the server refused the key');
  }
  return new Error(text || `the server could not answer (status ${resp.status})`);
}

export async function getJSON(url, signal) {
  const resp = await fetch(url, { signal, headers: withKey({ Accept: 'application/json' }) });
  if (!resp.ok) throw await responseError(resp);
  return resp.json();
}

// A whole byte body.
export async function getBytes(url, signal) {
  const resp = await fetch(url, { signal, headers: withKey({}) });
  if (!resp.ok) throw await responseError(resp);
  return new Uint8Array(await resp.arrayBuffer());
}

// Up to length bytes of url from start, by a Range request; a server that
// answers with the whole body is read only as far as needed. Returns the
// bytes and the whole size where the response tells it.
export async function fetchRange(url, start, length, signal) {
  const resp = await fetch(url, { signal, headers: withKey({ Range: `bytes=${start}-${start + length - 1}` }) });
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
