// The panel's page: the state of every synth and both banks, kept current by the live
// feed, and the actions that run the tool's commands.
import * as api from './api.js';
import { BankView, loopOf } from './banks.js';
import { Prompts, confirmAction } from './dialogs.js';
import { el, bytes, baseName, hz } from './format.js';

const $ = (id) => document.getElementById(id);

const page = {
  state: null,
  synth: 0,
  busy: 0,
  refreshTimer: null,
  detail: null,
};

// ---- notices and the status pane ----

function notice(text, kind = 'error') {
  $('notice-text').textContent = text;
  $('notice').className = `notice ${kind}`;
  $('notice').hidden = false;
}
$('notice-close').addEventListener('click', () => {
  $('notice').hidden = true;
});

function logStatus(text, kind = '') {
  const log = $('status-log');
  const time = new Date().toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' });
  log.prepend(el('li', { class: kind }, el('time', { text: time }), ' ', text));
  while (log.children.length > 60) log.lastChild.remove();
}

function setProgress(percent, text) {
  const bar = $('progress-bar');
  if (percent !== null && percent !== undefined && percent >= 0 && percent <= 100) {
    bar.style.width = `${percent}%`;
    bar.setAttribute('aria-valuenow', String(percent));
    $('progress-percent').textContent = `${percent}%`;
  }
  if (text !== undefined) $('progress-status').textContent = text;
}

// Runs an action with the page marked busy; failures become a notice.
async function run(label, fn) {
  page.busy += 1;
  document.body.classList.add('busy');
  try {
    const result = await fn();
    return result;
  } catch (e) {
    notice(`${label}: ${e.message}`);
    logStatus(`${label}: ${e.message}`, 'error');
    return undefined;
  } finally {
    page.busy -= 1;
    if (page.busy === 0) document.body.classList.remove('busy');
  }
}

// ---- state ----

function currentSynth() {
  return page.state && page.state.synths ? page.state.synths.find((s) => s.synth === page.synth) : null;
}

// While a refresh is due or under way the body carries the class "refreshing".
function scheduleRefresh(delay = 250) {
  clearTimeout(page.refreshTimer);
  page.due = (page.due || 0) + 1;
  document.body.classList.add('refreshing');
  page.refreshTimer = setTimeout(async () => {
    const due = page.due;
    await refresh();
    if (page.due === due) document.body.classList.remove('refreshing');
  }, delay);
}

// At most one read of the state is in flight: each one waits behind a running command,
// and reads stacking up would take every connection the browser allows the page (the
// answers to its dialogs then could not get through). A refresh asked for meanwhile
// makes exactly one more read once the current one ends; its promise resolves when the
// state read after the ask has been shown.
function refresh() {
  if (page.reading) {
    page.readAgain = true;
    return page.reading;
  }
  page.reading = (async () => {
    try {
      do {
        page.readAgain = false;
        await readState();
      } while (page.readAgain);
    } finally {
      page.reading = null;
    }
  })();
  return page.reading;
}

async function readState() {
  try {
    page.state = await api.getState();
    if (!page.logLoaded) {
      page.logLoaded = true;
      for (const st of page.state.status_log || []) logStatus(st.text);
    }
  } catch (e) {
    notice(`The state could not be read: ${e.message}`);
    return;
  }
  render();
}

const seenFree = JSON.parse(localStorage.getItem('sorcom-free') || '{}');

function meter(barId, textId, key, free) {
  const most = Math.max(seenFree[key] || 0, free || 0);
  if (free !== undefined && most > (seenFree[key] || 0)) {
    seenFree[key] = most;
    localStorage.setItem('sorcom-free', JSON.stringify(seenFree));
  }
  const share = most > 0 ? Math.round((100 * (free || 0)) / most) : 0;
  $(barId).style.width = `${share}%`;
  $(barId).classList.toggle('low', share < 15);
  $(textId).textContent = `${bytes(free)} free`;
  $(textId).title = `${free ?? 0} bytes free; the bar is measured against the most seen free (${bytes(most)})`;
}

function render() {
  const st = page.state;
  const tabs = $('synth-tabs');
  tabs.replaceChildren();
  if (!st || !st.synths || st.synths.length === 0) {
    tabs.append(el('span', { class: 'none', text: st && st.error ? st.error : 'no synths found' }));
    return;
  }
  if (!st.synths.some((s) => s.synth === page.synth)) page.synth = st.synths[0].synth;
  for (const s of st.synths) {
    tabs.append(el('button', { class: s.synth === page.synth ? 'tab on' : 'tab', 'aria-pressed': s.synth === page.synth ? 'true' : 'false', text: s.name || `Synth ${s.synth}`, onclick: () => { page.synth = s.synth; render(); } }));
  }
  const s = currentSynth();
  $('synth-title').textContent = s.name || `Synth ${s.synth}`;
  const r = s.report || {};
  const rows = [
    ['Device', s.device],
    ['Version', r.version ? r.version.version : '–'],
    ['Configuration', r.configuration ? `${r.configuration.first} / ${r.configuration.second}` : '–'],
    ['Bank file', baseName(s.bank) || '–'],
  ];
  if (s.emulated_master_volume !== null && s.emulated_master_volume !== undefined) rows.push(['Emulated volume', String(s.emulated_master_volume)]);
  $('reports').replaceChildren(...rows.flatMap(([k, v]) => [el('dt', { text: k }), el('dd', { text: v ?? '–', title: k === 'Bank file' ? s.bank || '' : null, id: k === 'Emulated volume' ? 'emulated-volume' : null })]));
  const mem = r.memory || {};
  meter('patch-bar', 'patch-text', `${s.name}-patch`, mem.free_patch_bytes);
  meter('sample-bar', 'sample-text', `${s.name}-sample`, mem.free_sample_bytes);
  setControl('volume', s.volume);
  setControl('tuning', s.tuning);
  setControl('reverb-preset', s.reverb_preset);
  setControl('chorus-preset', s.chorus_preset);
  setControl('db-reverb-preset', s.db_reverb_preset);
  setControl('db-chorus-preset', s.db_chorus_preset);
  views.synth.update(s.items || {});
  views.scratch.update(st.scratch || {});
  // For the benchmark of the page: when the first bank list was shown.
  if (!page.listed && s.items && (s.items.programs || []).length) {
    page.listed = true;
    performance.mark('first-bank-list');
  }
  const errors = [...((s.items && s.items.errors) || []), ...((st.scratch && st.scratch.errors) || [])];
  if (errors.length) notice(errors.join('; '));
  suggestProgram();
  if (page.detail) {
    const { side, kind, number } = page.detail;
    const bank = side === 'synth' ? s.items : st.scratch;
    if (bank && (bank[kind] || []).some((r) => r.number === number)) {
      showDetails(side, kind, number, true);
    } else {
      page.detail = null;
      $('details-body').replaceChildren(el('p', { class: 'hint', text: 'The selected item is no longer in its bank. Select an item to see what it plays.' }));
    }
  }
}

function setControl(id, value) {
  const input = $(id);
  if (value === null || value === undefined || document.activeElement === input) return;
  input.value = value;
  showOutput(input);
}

function showOutput(input) {
  const out = document.querySelector(`output[for="${input.id}"]`);
  if (out) out.textContent = input.value;
}

// The first program number 0-127 the synth bank does not hold, for the next load.
function suggestProgram(force = false) {
  const s = currentSynth();
  const input = $('load-program');
  if (!s || (!force && input.value !== '' && document.activeElement === input)) return;
  const used = new Set(((s.items && s.items.programs) || []).map((p) => p.number));
  for (let n = 0; n < 128; n += 1) {
    if (!used.has(n)) {
      if (force || input.value === '' || used.has(Number(input.value))) input.value = n;
      return;
    }
  }
  if (input.value === '') input.value = 0;
}

// ---- details of the selected item ----

function field(label, value) {
  return [el('dt', { text: label }), el('dd', { text: value ?? '–' })];
}

async function showDetails(side, kind, number, quiet = false) {
  page.detail = { side, kind, number };
  let d;
  try {
    d = await api.getItem(page.synth, side, kind, number);
  } catch (e) {
    if (!quiet) notice(e.message);
    return;
  }
  const body = $('details-body');
  if (d.error) {
    body.replaceChildren(el('p', { class: 'hint', text: d.error }));
    return;
  }
  const where = side === 'synth' ? 'synth bank' : 'scratch bank';
  const title = el('h3', { text: `${d.kind} ${d.number} · ${d.name}` }, el('span', { class: 'where', text: ` in the ${where}` }));
  const facts = el('dl', { class: 'facts' }, ...field('Size', bytes(d.bytes)));
  if (d.layers !== undefined) facts.append(...field('Layers', String(d.layers)));
  if (d.keymaps) facts.append(...field('Keymaps', d.keymaps.join(', ') || '–'));
  if (d.dirty !== undefined) facts.append(...field('Dirty', d.dirty ? 'yes' : 'no'));
  const parts = [title, facts];
  if (d.keymap_records && d.keymap_records.length) {
    parts.push(el('h4', { text: 'Keymaps' }), el('ul', { class: 'plain' }, ...d.keymap_records.map((k) => el('li', { text: k.error ? `${k.number}: ${k.error}` : `${k.number} · ${k.name} → sample headers ${(k.sample_headers || []).join(', ')}` }))));
  }
  const headers = d.header_records || (kind === 'headers' ? [{ ...d, ...(d.sample || {}) }] : []);
  if (headers.length) {
    const table = el('table', { class: 'items compact' },
      el('thead', {}, el('tr', {}, ...['#', 'Name', 'File', 'Rate', 'Bits', 'Root', 'Loop', 'Alias of', 'Played by'].map((h) => el('th', { text: h })))),
      el('tbody', {}, ...headers.map((h) => el('tr', {},
        el('td', { text: h.number }), el('td', { text: h.name }),
        el('td', { text: h.file ? baseName(h.file) : h.external ? '?' : 'ROM', title: h.file || '' }),
        el('td', { text: h.external ? hz(h.rate) : '–' }), el('td', { text: h.external && h.bits ? h.bits : '–' }),
        el('td', { text: h.root_key ?? '–' }), el('td', { text: loopOf(h, true) }), el('td', { text: h.alias_of ?? '–' }), el('td', { text: h.played_by ?? '–' })))));
    parts.push(el('h4', { text: 'Sample headers' }), table);
  }
  body.replaceChildren(...parts);
}

// ---- bank actions ----

async function opAndRefresh(label, body) {
  const r = await run(label, () => api.op({ synth: page.synth, ...body }));
  if (r) logStatus(`${label}: done`, 'ok');
  scheduleRefresh(0);
  return r;
}

const handlers = {
  select: (side, kind, number) => showDetails(side, kind, number),
  async deleteItem(side, kind, row) {
    const noun = { programs: 'program', keymaps: 'keymap', headers: 'sample header' }[kind];
    if (!(await confirmAction(`Delete ${noun} ${row.number} (${row.name}) from the ${side} bank?`))) return;
    await opAndRefresh(`Delete ${noun} ${row.number}`, { op: 'delete', bank: side, kind, numbers: [row.number] });
  },
  async copyItem(side, kind, row) {
    const to = side === 'synth' ? 'scratch' : 'synth';
    if (kind === 'programs') {
      await opAndRefresh(`Transfer program ${row.number} to the ${to} bank`, { op: 'transfer', number: row.number, to });
    } else {
      await opAndRefresh(`Copy ${kind === 'keymaps' ? 'keymap' : 'sample header'} ${row.number} to the ${to} bank`, { op: 'copy_item', kind, bank: side, number: row.number });
    }
  },
  async copyBank(to) {
    const text = to === 'synth' ? 'Copy the whole scratch bank into the synth? The synth is reset first.' : 'Copy the whole synth bank into the scratch bank?';
    if (!(await confirmAction(text))) return;
    await opAndRefresh(`Copy the bank to the ${to} bank`, { op: 'copy_bank', to });
  },
  async openBank(side, file) {
    const opened = await run(`Open ${file.name}`, async () => {
      const up = await api.upload(file);
      setProgress(0, `Opening ${file.name}…`);
      await api.op({ op: 'open_bank', synth: page.synth, bank: side, upload: up.id });
      logStatus(`Opened ${file.name} into the ${side} bank`, 'ok');
      return true;
    });
    setProgress(undefined, opened ? `Opened ${file.name}` : `${file.name} was not opened`);
    scheduleRefresh(0);
  },
  async saveBank(side) {
    const name = side === 'synth' ? `synth${page.synth}.sbf` : 'scratch.sbf';
    const size = await run('Save the bank', () => api.download({ what: 'bank', bank: side, synth: page.synth }, name));
    if (size !== undefined) logStatus(`Saved the ${side} bank (${bytes(size)})`, 'ok');
    scheduleRefresh(0);
  },
  async exportSyx() {
    const size = await run('Export SYX', () => api.download({ what: 'syx', synth: page.synth }, `synth${page.synth}.syx`));
    if (size !== undefined) logStatus(`Exported the synth bank as SYX (${bytes(size)})`, 'ok');
  },
  async reset() {
    if (!(await confirmAction('Reset the synth? Its memory is emptied and the default bank is loaded.'))) return;
    await opAndRefresh('Reset the synth', { op: 'reset' });
  },
  async reread() {
    await opAndRefresh('Re-read the synth bank', { op: 'refresh' });
  },
  async clearScratch() {
    if (!(await confirmAction('Empty the scratch bank?'))) return;
    await opAndRefresh('Clear the scratch bank', { op: 'clear_scratch' });
  },
};

const views = {
  synth: new BankView($('bank-synth'), 'synth', handlers),
  scratch: new BankView($('bank-scratch'), 'scratch', handlers),
};

// ---- loading audio files ----

async function loadFiles(files) {
  for (const file of files) {
    const asDrum = document.querySelector('input[name="load-as"]:checked').value === 'drum';
    const what = { synth: page.synth, root_key: Number($('load-root').value || 60), loop: $('load-loop').checked };
    if (asDrum) what.drum = Number($('load-drum').value);
    else what.program = Number($('load-program').value);
    const target = asDrum ? `drum note ${what.drum}` : `program ${what.program}`;
    setProgress(0, `Loading ${file.name} as ${target}…`);
    const done = await run(`Load ${file.name}`, () => api.load(file, what));
    if (done) {
      logStatus(`Loaded ${file.name} as ${target}`, 'ok');
      $('progress-status').textContent = `Loaded ${file.name} as ${target}`;
      await refresh();
      suggestProgram(true);
    } else {
      $('progress-status').textContent = `${file.name} was not loaded`;
    }
  }
}

const drop = $('drop');
drop.addEventListener('dragover', (e) => {
  e.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  if (e.dataTransfer.files.length) loadFiles([...e.dataTransfer.files]);
});
// Files dropped anywhere else are not opened by the browser.
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => e.preventDefault());
$('file-input').addEventListener('change', (e) => {
  const files = [...e.target.files];
  e.target.value = '';
  if (files.length) loadFiles(files);
});

// ---- controls ----

for (const input of document.querySelectorAll('[data-op]')) {
  const send = async () => {
    const value = Number(input.value);
    if (!Number.isInteger(value)) return;
    const r = await run(input.id, () => api.op({ op: input.dataset.op, synth: page.synth, [input.dataset.key]: value }));
    if (r) logStatus(`${input.previousElementSibling?.textContent || input.id}: ${value}`, 'ok');
    scheduleRefresh(300);
  };
  input.addEventListener('input', () => showOutput(input));
  input.addEventListener('change', send);
}
for (const b of document.querySelectorAll('[data-audition]')) {
  b.addEventListener('click', () => opAndRefresh(`Audition ${b.dataset.audition}`, { op: 'audition', state: b.dataset.audition }));
}
$('pc-send').addEventListener('click', () => opAndRefresh('Program change', { op: 'program_change', program: Number($('pc-program').value), channel: Number($('pc-channel').value) }));

$('halt').addEventListener('click', async () => {
  await run('Halt', () => api.post('/api/halt'));
  logStatus('Halt requested', 'warn');
});
$('quit').addEventListener('click', async () => {
  if (!(await confirmAction('End the panel? Pages open on it stop working.'))) return;
  await run('Quit', () => api.post('/api/quit'));
});
document.addEventListener('keydown', (e) => {
  if (e.key === 'h' && !e.altKey && !e.ctrlKey && !e.metaKey && !/INPUT|TEXTAREA|SELECT/.test(document.activeElement.tagName)) $('halt').click();
});

// ---- the live feed ----

const prompts = new Prompts((m) => notice(m));
let ended = false;

function connect() {
  const es = new EventSource('/api/events');
  es.addEventListener('open', () => {
    $('link').textContent = 'live';
    $('link').className = 'link live';
    scheduleRefresh(0);
  });
  es.addEventListener('error', () => {
    if (ended) {
      es.close();
      return;
    }
    $('link').textContent = 'reconnecting…';
    $('link').className = 'link lost';
  });
  es.addEventListener('status', (e) => {
    const d = JSON.parse(e.data);
    setProgress(undefined, d.text);
    logStatus(d.text);
  });
  es.addEventListener('progress', (e) => setProgress(JSON.parse(e.data).percent));
  es.addEventListener('update_ram', () => scheduleRefresh(400));
  es.addEventListener('banks', () => scheduleRefresh(200));
  es.addEventListener('prompt', (e) => prompts.open(JSON.parse(e.data)));
  es.addEventListener('prompt_done', (e) => prompts.close(JSON.parse(e.data).id));
  es.addEventListener('halted', () => logStatus('The long operations were asked to halt', 'warn'));
  es.addEventListener('quit', () => {
    // The panel ends the stream itself; the feed is closed when it has.
    ended = true;
    $('ended').hidden = false;
    $('link').textContent = 'ended';
    $('link').className = 'link lost';
  });
}

connect();
