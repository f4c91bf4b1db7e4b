// Calls to the panel's API. The page's token comes from the address's fragment
// (#token=...), which the browser never sends anywhere; the page keeps it for its tab
// (sessionStorage) and takes it out of the address bar, and sends it on every call in the
// X-Sorcom-Token header (and as the first message of its live connection). No cookie is
// used. Every answer is JSON; a failure becomes an ApiError with the panel's or the
// library's own text, and a change that would replace something carries the panel's
// question in `ask`.
export class ApiError extends Error {
  constructor(message, status, ask) {
    super(message);
    this.status = status;
    this.ask = ask;
  }
}

const KEY = 'sorcom-panel-token';

function takeToken() {
  const m = /(?:^|[#&])token=([0-9a-f]{32})(?:&|$)/.exec(window.location.hash);
  if (m) {
    sessionStorage.setItem(KEY, m[1]);
    history.replaceState(null, '', window.location.pathname + window.location.search);
  }
  return sessionStorage.getItem(KEY) || '';
}

export const token = takeToken();

let ended = false;
// After the panel ended nothing asks it anything.
export function markEnded() {
  ended = true;
}

async function parse(res) {
  let body = null;
  try {
    body = await res.json();
  } catch {
    body = null;
  }
  if (res.status === 403) throw new ApiError((body && body.error) || 'refused: open the address the panel printed', 403);
  if (res.status === 413) throw new ApiError((body && body.error) || 'the file is too large for the panel', 413);
  if (!res.ok || (body && body.ok === false)) {
    throw new ApiError((body && body.error) || `the panel answered ${res.status}`, res.status, body && body.ask);
  }
  return body;
}

async function send(method, url, init = {}) {
  if (ended) throw new ApiError('the panel has ended', 0);
  const headers = { 'X-Sorcom-Token': token, ...(init.headers || {}) };
  try {
    return await fetch(url, { method, credentials: 'omit', ...init, headers });
  } catch {
    throw new ApiError('the panel does not answer (has it ended?)', 0);
  }
}

async function call(method, url, init = {}) {
  return parse(await send(method, url, init));
}

const query = (o) => new URLSearchParams(Object.entries(o).map(([k, v]) => [k, String(v)]));

export const getState = () => call('GET', '/api/state');
export const getStatus = () => call('GET', '/api/status');
export const getItem = (synth, bank, kind, n) => call('GET', `/api/item?${query({ synth, bank, kind, n })}`).then((r) => r.item);
export const getPeaks = (synth, bank, n, points) => call('GET', `/api/peaks?${query({ synth, bank, n, points })}`);

// The operations: POST /api/NAME with a JSON body.
export function post(name, body = {}) {
  return call('POST', `/api/${name}`, { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
}

export function upload(file) {
  return call('POST', `/api/upload?${query({ name: file.name })}`, { headers: { 'Content-Type': 'application/octet-stream' }, body: file });
}

// An audio file loaded in one request: `what` holds synth, program or drum, root_key,
// loop and, once the user said so, replace.
export function load(file, what) {
  return call('POST', `/api/load?${query({ name: file.name, ...what })}`, { headers: { 'Content-Type': 'application/octet-stream' }, body: file });
}

// The sound file behind a sample header, as a blob for the page's audio player.
export async function audio(synth, bank, n) {
  const res = await send('GET', `/api/audio?${query({ synth, bank, n })}`);
  if (!res.ok) await parse(res);
  return res.blob();
}

// A saved bank file or a SYX file, handed to the browser as a download.
export async function download(name, body, filename) {
  const res = await send('POST', `/api/${name}`, { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!res.ok || (res.headers.get('Content-Type') || '').startsWith('application/json')) await parse(res);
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
