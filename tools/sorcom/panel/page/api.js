// Calls to the panel's API. Every answer is JSON; a failure becomes an Error whose
// message is the panel's or the library's own text.
export class ApiError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

async function parse(res) {
  let body = null;
  try {
    body = await res.json();
  } catch {
    body = null;
  }
  if (res.status === 403) throw new ApiError((body && body.error) || 'refused: open the address the panel printed', 403);
  if (res.status === 413) throw new ApiError('the file is too large for the panel (at most 64 MB)', 413);
  if (!res.ok || (body && body.ok === false)) {
    throw new ApiError((body && body.error) || `the panel answered ${res.status}`, res.status);
  }
  return body;
}

async function call(method, url, init = {}) {
  let res;
  try {
    res = await fetch(url, { method, credentials: 'same-origin', ...init });
  } catch {
    throw new ApiError('the panel does not answer (has it ended?)', 0);
  }
  return parse(res);
}

export const getState = () => call('GET', '/api/state');

export function getItem(synth, bank, kind, n) {
  const q = new URLSearchParams({ synth, bank, kind, n });
  return call('GET', `/api/item?${q}`);
}

export function op(body) {
  return call('POST', '/api/op', { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
}

export function post(path, body = {}) {
  return call('POST', path, { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
}

export function upload(file) {
  const q = new URLSearchParams({ name: file.name });
  return call('POST', `/api/upload?${q}`, { headers: { 'Content-Type': 'application/octet-stream' }, body: file });
}

// An audio file loaded in one request: `what` holds program or drum, root_key, loop.
export function load(file, what) {
  const q = new URLSearchParams({ name: file.name });
  for (const [k, v] of Object.entries(what)) q.set(k, String(v));
  return call('POST', `/api/load?${q}`, { headers: { 'Content-Type': 'application/octet-stream' }, body: file });
}

// A saved bank file or a SYX file, handed to the browser as a download.
export async function download(body, filename) {
  let res;
  try {
    res = await fetch('/api/download', {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
  } catch {
    throw new ApiError('the panel does not answer (has it ended?)', 0);
  }
  if (!res.ok) await parse(res);
  const blob = await res.blob();
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = filename;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  return blob.size;
}
