// The panel's page: the state of every synth and both banks, kept current by the live
// connection, the pictures of what the banks hold, and the actions, each one call of the
// panel's API.
import * as api from './api.js';
import { BankView, loopOf } from './banks.js';
import { Prompts, choose, confirmAction } from './dialogs.js';
import { el, bytes, baseName, hz } from './format.js';
import { Live } from './live.js';
import { keyboard, noteName, waveform } from './pictures.js';

const $ = (id) => document.getElementById(id);

const page = {
  state: null,
  synth: 0,
  busy: 0,
  refreshTimer: null,
  detail: null,
  ended: false,
  ops: new Map(), // the status pane's line of each operation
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

function clock() {
  return new Date().toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

function logLine(text, kind = '') {
  const log = $('status-log');
  const li = el('li', { class: kind }, el('time', { text: clock() }), ' ', el('span', { class: 'what', text }), el('span', { class: 'how' }));
  log.prepend(li);
  while (log.children.length > 60) log.lastChild.remove();
  return li;
}

// One line per operation: its words, then what the library says of it and how far it is.
function opLine(op) {
  let line = page.ops.get(op);
  if (!line) {
    line = logLine('operation');
    page.ops.set(op, line);
    if (page.ops.size > 60) page.ops.delete(page.ops.keys().next().value);
  }
  return line;
}

// A line of the status pane as the panel keeps it: {label, text, state, error}; `op` 0
// for a status text of no operation of the panel's.
function showLine(op, d) {
  const line = op ? opLine(op) : logLine('');
  if (d.label) line.querySelector('.what').textContent = d.label;
  if (d.text) line.querySelector('.how').textContent = d.label || op ? ` — ${d.text}` : d.text;
  if (d.state === 'done' || d.state === 'failed') {
    line.classList.add(d.state === 'done' ? 'ok' : 'error');
    line.querySelector('.how').textContent = d.state === 'done' ? '' : ` — ${d.error || 'failed'}`;
    delete line.dataset.percent;
  }
  return line;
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

// Runs an action with the page marked busy; failures become a notice. Returns the
// action's result, or undefined when it failed.
async function run(label, fn) {
  page.busy += 1;
  document.body.classList.add('busy');
  try {
    return await fn();
  } catch (e) {
    if (!page.ended) notice(`${label}: ${e.message}`);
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
function scheduleRefresh(delay = 150) {
  if (page.ended) return;
  clearTimeout(page.refreshTimer);
  page.due = (page.due || 0) + 1;
  document.body.classList.add('refreshing');
  page.refreshTimer = setTimeout(async () => {
    const due = page.due;
    await refresh();
    if (page.due === due) document.body.classList.remove('refreshing');
  }, delay);
}

// At most one read of the state is in flight; a refresh asked for meanwhile makes exactly
// one more read once the current one ends; its promise resolves when the state read after
// the ask has been shown.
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
      } while (page.readAgain && !page.ended);
    } finally {
      page.reading = null;
    }
  })();
  return page.reading;
}

async function readState() {
  try {
    page.state = await api.getState();
  } catch (e) {
    if (!page.ended) notice(`The state could not be read: ${e.message}`);
    return;
  }
  render();
}

// A share of a total as a bar: the free memory against the synth's total.
function meter(barId, textId, free, total) {
  const share = total > 0 ? Math.round((100 * free) / total) : 0;
  $(barId).style.width = `${share}%`;
  $(barId).classList.toggle('low', share < 10);
  $(textId).textContent = total > 0 ? `${bytes(free)} free of ${bytes(total)} (${share}%)` : '–';
  $(textId).title = `${free} of ${total} bytes free. The synth reports what is free; its total is that and what the bank's own sounds take.`;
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
  const rows = [
    ['Device', s.device],
    ['Version', s.version ? s.version.text : '–'],
    ['Configuration', s.configuration ? `${s.configuration.first} / ${s.configuration.second}` : '–'],
    ['Bank file', baseName(s.bank) || '–'],
  ];
  if (s.emulated_master_volume !== null && s.emulated_master_volume !== undefined) rows.push(['Emulated volume', String(s.emulated_master_volume)]);
  $('reports').replaceChildren(...rows.flatMap(([k, v]) => [el('dt', { text: k }), el('dd', { text: v ?? '–', title: k === 'Bank file' ? s.bank || '' : null, id: k === 'Emulated volume' ? 'emulated-volume' : null })]));
  const mem = s.memory || {};
  meter('patch-bar', 'patch-text', mem.free_patch || 0, mem.total_patch || 0);
  meter('sample-bar', 'sample-text', mem.free_sample || 0, mem.total_sample || 0);
  const c = s.controls || {};
  setControl('volume', c.volume);
  setControl('tuning', c.tuning ? c.tuning[0] : null);
  setControl('reverb', c.reverb_level ? c.reverb_level[0] : null);
  setControl('chorus', c.chorus_level ? c.chorus_level[0] : null);
  setControl('db-reverb', c.db_reverb_level);
  setControl('db-chorus', c.db_chorus_level);
  setControl('reverb-preset', c.reverb_preset);
  setControl('chorus-preset', c.chorus_preset);
  setControl('db-reverb-preset', c.db_reverb_preset);
  setControl('db-chorus-preset', c.db_chorus_preset);
  setControl('db-fx', c.db_fx);
  views.synth.update(s.items || {});
  views.scratch.update(st.scratch || {});
  // For the benchmark of the page: when the first bank list was shown.
  if (!page.listed && s.items && (s.items.programs || []).length) {
    page.listed = true;
    performance.mark('first-bank-list');
  }
  suggestProgram();
  if (page.detail) {
    const { side, kind, number } = page.detail;
    const bank = side === 'synth' ? s.items : st.scratch;
    const row = bank && (bank[kind] || []).find((r) => r.number === number);
    if (row) {
      // The details are read again only when the item or what it plays changed.
      if (detailKey(side, kind, number) !== page.detailRow) showDetails(side, kind, number, true);
    } else {
      page.detail = null;
      $('details-body').replaceChildren(el('p', { class: 'hint', text: 'The selected item is no longer in its bank. Select an item to see what it plays.' }));
    }
  }
}

// A control shows what the synth answers, or what was last set where the synth cannot be
// asked (null: not set yet).
function setControl(id, value) {
  const input = $(id);
  if (document.activeElement === input) return;
  input.dataset.unset = value === null || value === undefined ? 'true' : 'false';
  if (value !== null && value !== undefined) input.value = value;
  showOutput(input);
}

function showOutput(input) {
  const out = document.querySelector(`output[for="${input.id}"]`);
  if (!out) return;
  out.textContent = input.dataset.unset === 'true' ? 'not set' : `${input.value}${input.dataset.unit ? ` ${input.dataset.unit}` : ''}`;
}

// The programs 0-127 the synth bank holds.
function programsUsed() {
  const s = currentSynth();
  return new Set(((s && s.items && s.items.programs) || []).map((p) => p.number).filter((n) => n < 128));
}

// The first free program number after `from` (wrapping round), or null when all 128 are
// taken.
function nextFreeProgram(from = -1) {
  const used = programsUsed();
  for (let k = 1; k <= 128; k += 1) {
    const n = (from + k + 128) % 128;
    if (!used.has(n)) return n;
  }
  return null;
}

// The load form offers the next free program number.
function suggestProgram(force = false) {
  const input = $('load-program');
  const used = programsUsed();
  const free = nextFreeProgram();
  $('load-free').textContent = free === null ? 'every program 0-127 is taken: a load asks before it replaces one' : `next free: ${free}`;
  if (!force && input.value !== '' && (document.activeElement === input || !used.has(Number(input.value)))) return;
  if (free !== null) input.value = free;
  else if (input.value === '') input.value = 0;
}

// ---- details of the selected item ----

// What the details of an item show, as the bank's rows say it: the item's row and the rows
// of the keymaps and sample headers it plays.
function detailKey(side, kind, number) {
  const bank = bankItems(side);
  const find = (k, n) => (bank[k] || []).find((r) => r.number === n) || null;
  const row = find(kind, number);
  const keymaps = kind === 'programs' && row ? (row.plays || []).map((n) => find('keymaps', n)) : kind === 'keymaps' ? [row] : [];
  const headers = keymaps.flatMap((k) => (k && k.plays ? k.plays : [])).map((n) => find('headers', n));
  return JSON.stringify([row, keymaps, headers]);
}

function field(label, value) {
  return [el('dt', { text: label }), el('dd', { text: value ?? '–' })];
}

let detailTimer = null;
function selectItem(side, kind, number, now) {
  page.detail = { side, kind, number };
  clearTimeout(detailTimer);
  // Moving through a list with the arrow keys asks for the details of the row it stops at.
  detailTimer = setTimeout(() => showDetails(side, kind, number), now ? 0 : 150);
}

async function showDetails(side, kind, number, quiet = false) {
  page.detail = { side, kind, number };
  page.detailRow = detailKey(side, kind, number);
  let d;
  try {
    d = await api.getItem(page.synth, side, kind, number);
  } catch (e) {
    // An item that went meanwhile (deleted here or by another program) is no failure.
    if (!quiet && !page.ended && taken(side, kind, number)) notice(e.message);
    return;
  }
  const still = page.detail;
  if (!still || still.side !== side || still.kind !== kind || still.number !== number) return;
  const body = $('details-body');
  const where = side === 'synth' ? 'synth bank' : 'scratch bank';
  const title = el('h3', { text: `${d.kind} ${d.number} · ${d.name}` }, el('span', { class: 'where', text: ` in the ${where}` }));
  const facts = el('dl', { class: 'facts' }, ...field('Size', bytes(d.bytes)));
  if (d.layers !== undefined) facts.append(...field('Layers', String(d.layers)));
  if (d.dirty !== undefined) facts.append(...field('Changed', d.dirty ? 'yes' : 'no'));
  const parts = [title, facts];
  const names = new Map((d.headers || []).map((h) => [h.number, h.name]));
  if (kind !== 'headers' && d.keymaps && d.keymaps.length) {
    parts.push(el('h4', { text: 'Keyboard' }), el('div', { class: 'picture', id: 'keyboard-picture' }, keyboard(d.keymaps, (n) => names.get(n))));
    parts.push(el('ul', { class: 'plain' }, ...d.keymaps.map((k) => el('li', {
      text: k.missing ? `keymap ${k.number}: not in the bank` : `keymap ${k.number} · ${k.name}: ${k.entries.filter((e) => e.low <= e.high).map((e) => `${noteName(e.low)}–${noteName(e.high)} → ${e.header}`).join(', ') || 'no keys'}`,
    }))));
  }
  const headers = d.headers || [];
  if (headers.length) {
    const table = el('table', { class: 'items compact' },
      el('thead', {}, el('tr', {}, ...['#', 'Name', 'File', 'Rate', 'Bits', 'Root', 'Loop', 'Alias of', 'Played by'].map((h) => el('th', { text: h })))),
      el('tbody', {}, ...headers.map((h) => el('tr', {},
        el('td', { text: h.number }), el('td', { text: h.name }),
        el('td', { text: h.file ? baseName(h.file) : h.external ? '?' : 'built in', title: h.file || '' }),
        el('td', { text: hz(h.rate) }), el('td', { text: h.external && h.bits ? h.bits : '–' }),
        el('td', { text: h.root_key !== undefined && h.root_key !== null ? noteName(h.root_key) : '–' }), el('td', { text: loopOf(h, true) }), el('td', { text: h.alias_of ?? '–' }), el('td', { text: h.played_by ?? '–' })))));
    parts.push(el('h4', { text: 'Sample headers' }), table);
    const waves = el('div', { class: 'waves' });
    parts.push(waves);
    body.replaceChildren(...parts);
    for (const h of headers.slice(0, 4)) {
      if (!h.file) continue;
      addWaveform(waves, side, h);
    }
    return;
  }
  body.replaceChildren(...parts);
}

async function addWaveform(box, side, h) {
  const item = el('figure', { class: 'wave' }, el('figcaption', { text: `${h.number} · ${baseName(h.file)}` }));
  box.append(item);
  try {
    const peaks = await api.getPeaks(page.synth, side, h.number, 560);
    item.append(waveform(peaks));
    const play = el('button', { text: '▶ Play the file', title: `Listen to ${baseName(h.file)}` });
    play.addEventListener('click', () => audition(item, side, h, play));
    item.append(el('div', { class: 'wave-actions' }, play));
  } catch (e) {
    item.append(el('p', { class: 'hint', text: e.message }));
  }
}

async function audition(item, side, h, button) {
  let player = item.querySelector('audio');
  if (!player) {
    button.disabled = true;
    try {
      const blob = await api.audio(page.synth, side, h.number);
      player = el('audio', { controls: true, src: URL.createObjectURL(blob) });
      item.append(player);
    } catch (e) {
      notice(`Play ${baseName(h.file)}: ${e.message}`);
      return;
    } finally {
      button.disabled = false;
    }
  }
  player.currentTime = 0;
  player.play().catch(() => {});
}

// ---- questions before a change replaces something ----

const NOUNS = { programs: 'program', keymaps: 'keymap', headers: 'sample header' };

// Asks what to do about `number` holding an item: 'replace', a free number, or null.
async function askReplace(question) {
  const next = question.next_free;
  const answers = [{ label: 'Replace it', value: 'replace' }];
  if (next !== null && next !== undefined) answers.unshift({ label: `Use ${question.kind} ${next}`, value: `as:${next}` });
  answers.push({ label: 'Cancel', value: '' });
  const text = `${question.kind} ${question.number} of the ${question.bank} bank holds "${question.name}". ` +
    (next !== null && next !== undefined ? `Replace it, or use the next free number, ${next}?` : 'No other number is free: replace it?');
  const v = await choose('That number is taken', text, answers);
  if (v === 'replace') return { replace: true };
  if (v.startsWith('as:')) return { number: Number(v.slice(3)) };
  return null;
}

function bankItems(side) {
  const s = currentSynth();
  return side === 'synth' ? (s && s.items) || {} : (page.state && page.state.scratch) || {};
}

function taken(side, kind, number) {
  return (bankItems(side)[kind] || []).find((r) => r.number === number);
}

// What a bank holds, in words.
function holds(counts) {
  const parts = [`${counts.programs} programs`, `${counts.keymaps} keymaps`, `${counts.headers} sample headers`];
  return counts.programs + counts.keymaps + counts.headers ? parts.join(', ') : 'nothing';
}

// Runs `call(args)`; when the panel asks first (another program filled the number since
// the page looked), asks the user and calls again with the answer.
async function withQuestion(label, args, call, renumber) {
  for (let round = 0; round < 3; round += 1) {
    try {
      return await call(args);
    } catch (e) {
      if (e.status !== 409 || !e.ask) throw e;
      if (e.ask.kind === 'bank') {
        if (!(await confirmAction(`${e.message}. Go on?`))) return undefined;
        args = { ...args, replace: true };
      } else {
        const a = await askReplace(e.ask);
        if (!a) return undefined;
        args = a.replace ? { ...args, replace: true } : renumber(args, a.number);
      }
    }
  }
  throw new Error(`${label}: the bank kept changing`);
}

// ---- bank actions ----

async function change(label, name, body) {
  const r = await run(label, () => withQuestion(label, { synth: page.synth, ...body }, (b) => api.post(name, b), (b) => b));
  scheduleRefresh(0);
  return r;
}

const handlers = {
  select: selectItem,
  refreshed: () => refresh(),
  async deleteItem(side, kind, row) {
    const noun = NOUNS[kind];
    if (!(await confirmAction(`Delete ${noun} ${row.number} (${row.name}) from the ${side} bank?`, 'Delete'))) return false;
    clearTimeout(detailTimer);
    return (await change(`Delete ${noun} ${row.number}`, 'delete', { bank: side, kind, numbers: [row.number] })) !== undefined;
  },
  async copyItem(side, kind, row) {
    const to = side === 'synth' ? 'scratch' : 'synth';
    let number = row.number;
    let replace = false;
    const there = taken(to, kind, number);
    if (there) {
      const a = await askReplace({ kind: NOUNS[kind], number, name: there.name, bank: to, next_free: nextFreeIn(to, kind, number) });
      if (!a) return;
      if (a.replace) replace = true;
      else number = a.number;
    }
    const label = kind === 'programs' ? `Transfer program ${row.number} to the ${to} bank` : `Copy ${NOUNS[kind]} ${row.number} to the ${to} bank`;
    const call = (b) => api.post(kind === 'programs' ? 'transfer' : 'copy-item', b);
    const body = kind === 'programs'
      ? { synth: page.synth, number: row.number, to, as: number, replace }
      : { synth: page.synth, kind, bank: side, number: row.number, slot: number, replace };
    const renumber = (b, n) => (kind === 'programs' ? { ...b, as: n } : { ...b, slot: n });
    await run(label, () => withQuestion(label, body, call, renumber));
    scheduleRefresh(0);
  },
  async copyBank(to) {
    const from = to === 'synth' ? 'scratch' : 'synth';
    const what = holds(views[from].counts());
    const there = holds(views[to].counts());
    const reset = to === 'synth' ? ' The synth is reset first.' : '';
    const text = `Copy the whole ${from} bank (${what}) into the ${to} bank?${reset} It replaces what the ${to} bank holds: ${there}.`;
    if (!(await confirmAction(text, 'Copy and replace'))) return;
    await change(`Copy the ${from} bank into the ${to} bank`, 'copy-bank', { to, replace: true });
  },
  async openBank(side, file) {
    const there = holds(views[side].counts());
    const reset = side === 'synth' ? ' The synth is reset and the bank is sent to it.' : '';
    if (!(await confirmAction(`Open ${file.name} into the ${side} bank?${reset} It replaces what the bank holds: ${there}.`, 'Open and replace'))) return;
    setProgress(0, `Opening ${file.name}…`);
    const opened = await run(`Open ${file.name}`, async () => {
      const up = await api.upload(file);
      await withQuestion(`Open ${file.name}`, { synth: page.synth, bank: side, upload: up.id, replace: true }, (b) => api.post('open-bank', b), (b) => b);
      return true;
    });
    setProgress(undefined, opened ? `Opened ${file.name}` : `${file.name} was not opened`);
    scheduleRefresh(0);
  },
  async saveBank(side) {
    const name = side === 'synth' ? `synth${page.synth}.sbf` : 'scratch.sbf';
    await run('Save the bank', () => api.download('save-bank', { bank: side, synth: page.synth }, name));
    scheduleRefresh(0);
  },
  async exportSyx() {
    await run('Export SYX', () => api.download('export-syx', { synth: page.synth }, `synth${page.synth}.syx`));
  },
  async reset() {
    if (!(await confirmAction(`Reset the synth? Its memory is emptied and the default bank is loaded; the synth bank's ${holds(views.synth.counts())} go.`, 'Reset'))) return;
    await change('Reset the synth', 'reset', {});
  },
  async reread() {
    await change('Re-read the synth bank', 'reread', {});
  },
  async clearScratch() {
    if (!(await confirmAction(`Empty the scratch bank? Its ${holds(views.scratch.counts())} go.`, 'Empty'))) return;
    await change('Clear the scratch bank', 'clear-scratch', {});
  },
};

// The next free number of `kind` in `side` after `from`: programs 0-127 (0-511 above),
// keymaps from 130, sample headers from 330 (as the library looks for one).
function nextFreeIn(side, kind, from) {
  const used = new Set((bankItems(side)[kind] || []).map((r) => r.number));
  const [lo, hi] = kind === 'programs' ? (from < 128 ? [0, 128] : [0, 512]) : kind === 'keymaps' ? [130, 512] : [330, 1024];
  for (let k = 1; k <= hi - lo; k += 1) {
    const n = lo + ((from - lo + k + (hi - lo)) % (hi - lo));
    if (!used.has(n)) return n;
  }
  return null;
}

const views = {
  synth: new BankView($('bank-synth'), 'synth', handlers),
  scratch: new BankView($('bank-scratch'), 'scratch', handlers),
};

// ---- loading audio files ----

async function loadFiles(files) {
  for (const file of files) {
    const asDrum = document.querySelector('input[name="load-as"]:checked').value === 'drum';
    const what = { synth: page.synth, root_key: Number($('load-root').value || 60), loop: $('load-loop').checked };
    if (asDrum) {
      what.drum = Number($('load-drum').value);
    } else {
      what.program = Number($('load-program').value);
      const there = taken('synth', 'programs', what.program);
      if (there) {
        const a = await askReplace({ kind: 'program', number: what.program, name: there.name, bank: 'synth', next_free: nextFreeProgram(what.program) });
        if (!a) continue;
        if (a.replace) what.replace = true;
        else what.program = a.number;
      }
    }
    const target = () => (asDrum ? `the sound of drum note ${what.drum}` : `program ${what.program}`);
    setProgress(0, `Loading ${file.name} as ${target()}…`);
    const done = await run(`Load ${file.name}`, () => withQuestion(`Load ${file.name}`, what, (w) => api.load(file, w), (w, n) => {
      what.program = n;
      return { ...w, program: n };
    }));
    if (done) {
      setProgress(100, `Loaded ${file.name} as ${target()}`);
      await refresh();
      suggestProgram(true);
    } else {
      setProgress(undefined, `${file.name} was not loaded`);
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

for (const input of document.querySelectorAll('[data-call]')) {
  const send = async () => {
    const value = Number(input.value);
    if (!Number.isInteger(value)) return;
    input.dataset.unset = 'false';
    showOutput(input);
    const body = { synth: page.synth, [input.dataset.key]: value };
    if (input.dataset.effect) body.effect = input.dataset.effect;
    await run(input.dataset.label || input.id, () => api.post(input.dataset.call, body));
    scheduleRefresh(300);
  };
  input.addEventListener('input', () => {
    input.dataset.unset = 'false';
    showOutput(input);
  });
  input.addEventListener('change', send);
}
for (const b of document.querySelectorAll('[data-audition]')) {
  b.addEventListener('click', () => change(`Audition ${b.dataset.audition}`, 'audition', { state: b.dataset.audition }));
}
$('pc-send').addEventListener('click', () => change('Program change', 'program-change', { program: Number($('pc-program').value), channel: Number($('pc-channel').value) }));

$('halt').addEventListener('click', async () => {
  await run('Halt', () => api.post('halt'));
});
$('quit').addEventListener('click', async () => {
  if (!(await confirmAction('End the panel? Pages open on it stop working.', 'End the panel'))) return;
  await run('Quit', () => api.post('quit'));
});

// ---- the live connection ----

const prompts = new Prompts((m) => notice(m));

function ended(title, text) {
  if (page.ended) return;
  page.ended = true;
  api.markEnded();
  clearTimeout(page.refreshTimer);
  prompts.closeAll();
  $('ended-title').textContent = title;
  $('ended-text').textContent = text;
  $('ended').hidden = false;
  $('link').textContent = 'ended';
  $('link').className = 'link lost';
  document.body.classList.remove('busy', 'refreshing');
}

const live = new Live(api.token, {
  onOpen() {
    $('link').textContent = 'live';
    $('link').className = 'link live';
    if (!page.opened) {
      page.opened = true;
      showRecentStatus();
    }
    scheduleRefresh(0);
  },
  onLost() {
    $('link').textContent = 'reconnecting…';
    $('link').className = 'link lost';
  },
  onEnded(why) {
    if (why === 'unreachable') ended('The panel is not running', 'It has ended, or this page was opened after it did. Start it again with sorcom panel and open the address it prints.');
    else ended('The panel has ended', 'Start it again with sorcom panel and open the address it prints.');
  },
  onRefused(reason) {
    ended('This page cannot use the panel', `${reason}. Open the address the panel printed (with its #token=…) in this tab.`);
  },
  onEvent(type, d, id) {
    switch (type) {
      case 'op':
        showLine(id, d);
        setProgress(0, `${d.label}…`);
        break;
      case 'status':
        showLine(d.op, d);
        setProgress(undefined, d.text);
        break;
      case 'progress':
        setProgress(d.percent);
        if (d.op && d.percent >= 0 && d.percent <= 100) opLine(d.op).dataset.percent = String(d.percent);
        break;
      case 'op_done':
        showLine(d.op, d);
        break;
      case 'update_ram':
      case 'banks':
        scheduleRefresh();
        break;
      case 'prompt':
        prompts.open(d);
        break;
      case 'prompt_done':
        prompts.close(d.id);
        break;
      case 'halted':
        logLine('The operation under way was asked to halt', 'warn');
        break;
      case 'hello':
        break;
      default:
        break;
    }
  },
});

async function start() {
  // A copy of the page's files, for a tab opened after the panel ended (sw.js).
  if (navigator.serviceWorker) navigator.serviceWorker.register('/sw.js').catch(() => {});
  if (!api.token) {
    ended('This page cannot use the panel', 'It has no token. Open the address the panel printed (with its #token=…).');
    return;
  }
  // The live connection says first whether the panel takes this page's token.
  live.start();
}

// The recent status lines, once the panel took the page.
async function showRecentStatus() {
  try {
    const s = await api.getStatus();
    for (const line of s.status_log || []) showLine(line.op, line);
  } catch {
    // The live connection says what became of the panel.
  }
}

start();
