// The synth bank and the scratch bank side by side: each with its status, its actions and
// its programs, keymaps and sample headers as a list to select, delete or copy from.
import { el, bytes, baseName, hz } from './format.js';

const KINDS = [
  { key: 'programs', label: 'Programs' },
  { key: 'keymaps', label: 'Keymaps' },
  { key: 'headers', label: 'Sample headers' },
];

// What the decoded sample header says of its loop: yes or no, or with `frames` the
// frames it loops between.
export function loopOf(row, frames = false) {
  if (!row || typeof row.looped !== 'boolean') return '–';
  if (!row.looped) return 'no';
  return frames && row.loop_end_frame !== undefined ? `${row.loop_start_frame ?? 0}–${row.loop_end_frame}` : 'yes';
}

function columns(kind, side) {
  const cols = [
    { key: 'number', label: '#', cell: (r) => r.number },
    { key: 'name', label: 'Name', cell: (r) => r.name },
    { key: 'bytes', label: 'Size', cell: (r) => bytes(r.bytes) },
  ];
  if (kind === 'headers') {
    cols.push(
      { key: 'file', label: 'File', cell: (r) => (r.alias_of !== null && r.alias_of !== undefined ? `alias of ${r.alias_of}` : baseName(r.file) || (r.external ? '?' : 'ROM')), title: (r) => r.file || '' },
      { key: 'rate', label: 'Rate', cell: (r) => (r.external ? hz(r.rate) : '–') },
      { key: 'bits', label: 'Bits', cell: (r) => (r.external && r.bits ? r.bits : '–') },
      { key: 'loop', label: 'Loop', cell: (r) => loopOf(r) },
    );
  }
  if (side === 'synth') cols.push({ key: 'dirty', label: '', cell: (r) => (r.dirty ? '●' : ''), title: (r) => (r.dirty ? 'dirty' : '') });
  return cols;
}

export class BankView {
  constructor(root, side, handlers) {
    this.root = root;
    this.side = side;
    this.h = handlers;
    this.kind = 'programs';
    this.selected = null;
    this.data = null;
    this.build();
  }

  build() {
    const other = this.side === 'synth' ? 'scratch' : 'synth';
    this.title = el('h2', { text: this.side === 'synth' ? 'Synth bank' : 'Scratch bank' });
    this.summary = el('p', { class: 'bank-summary' });
    const actions = el('div', { class: 'bank-actions' });
    const fileInput = el('input', { type: 'file', accept: '.sbf,.SBF', hidden: true, 'aria-label': 'bank file to open' });
    fileInput.addEventListener('change', () => {
      if (fileInput.files.length) this.h.openBank(this.side, fileInput.files[0]);
      fileInput.value = '';
    });
    actions.append(
      fileInput,
      el('button', { text: 'Open…', title: 'Open a bank file into this bank', onclick: () => fileInput.click() }),
      el('button', { text: 'Save', title: 'Save this bank as a bank file (download)', onclick: () => this.h.saveBank(this.side) }),
    );
    if (this.side === 'synth') {
      actions.append(
        el('button', { text: 'Export SYX', title: 'The synth bank with its sample data as a SYX file', onclick: () => this.h.exportSyx() }),
        el('button', { text: 'Re-read', title: 'Read the synth bank from the synth again', onclick: () => this.h.reread() }),
        el('button', { text: 'Reset', title: 'Empty the synth and load the default bank', onclick: () => this.h.reset() }),
      );
    } else {
      actions.append(el('button', { text: 'Clear', title: 'Empty the scratch bank', onclick: () => this.h.clearScratch() }));
    }
    actions.append(el('button', { text: `Copy all → ${other}`, title: `Copy the whole ${this.side} bank into the ${other} bank`, onclick: () => this.h.copyBank(other) }));

    this.tabs = el('div', { class: 'tabs', role: 'tablist' });
    this.tabButtons = {};
    for (const k of KINDS) {
      const b = el('button', { role: 'tab', id: `${this.side}-tab-${k.key}`, 'aria-selected': k.key === this.kind ? 'true' : 'false', onclick: () => this.show(k.key) }, k.label, el('span', { class: 'count' }));
      this.tabButtons[k.key] = b;
      this.tabs.append(b);
    }
    this.itemBar = el('div', { class: 'item-actions' });
    this.deleteButton = el('button', { class: 'danger-outline', text: 'Delete', disabled: true, title: 'Delete the selected item (Delete key)', onclick: () => this.deleteSelected() });
    this.copyButton = el('button', { text: `Copy → ${other}`, disabled: true, title: `Copy the selected item into the ${other} bank`, onclick: () => this.copySelected() });
    this.selectedLabel = el('span', { class: 'selected-label', text: 'nothing selected' });
    this.itemBar.append(this.selectedLabel, this.copyButton, this.deleteButton);

    this.table = el('table', { class: 'items' });
    this.scroller = el('div', { class: 'scroller', tabindex: '-1' }, this.table);
    this.root.append(el('header', { class: 'bank-head' }, el('div', {}, this.title, this.summary), actions), this.tabs, this.scroller, this.itemBar);
  }

  show(kind) {
    this.kind = kind;
    for (const [k, b] of Object.entries(this.tabButtons)) b.setAttribute('aria-selected', k === kind ? 'true' : 'false');
    this.selected = null;
    this.render();
  }

  update(data) {
    this.data = data;
    const s = data.status || {};
    const dirty = s.dirty ? ' · unsaved changes' : '';
    const file = s.bank_file ? ` · ${baseName(s.bank_file)}` : '';
    this.summary.textContent = `${s.programs ?? 0} programs · ${s.keymaps ?? 0} keymaps · ${s.sample_headers ?? 0} headers${file}${dirty}`;
    const empty = !s.programs && !s.keymaps && !s.sample_headers;
    if (this.side === 'synth' && empty) {
      // A restarted service, or another program's reset, leaves the mirror empty.
      this.summary.textContent = 'The synth bank is empty. If the service was restarted or another program emptied it, Re-read reads the synth again.';
    }
    this.summary.classList.toggle('warn', this.side === 'synth' && empty);
    this.summary.title = s.bank_file || '';
    for (const k of KINDS) this.tabButtons[k.key].querySelector('.count').textContent = ` ${(data[k.key] || []).length}`;
    this.render();
  }

  rows() {
    return (this.data && this.data[this.kind]) || [];
  }

  render() {
    const cols = columns(this.kind, this.side);
    const head = el('tr', {}, ...cols.map((c) => el('th', { scope: 'col', class: `c-${c.key}`, text: c.label })));
    const body = el('tbody');
    for (const r of this.rows()) {
      const tr = el('tr', {
        tabindex: '0',
        dataset: { number: r.number },
        class: this.selected === r.number ? 'selected' : null,
        'aria-selected': this.selected === r.number ? 'true' : 'false',
      });
      for (const c of cols) tr.append(el('td', { class: `c-${c.key}`, text: c.cell(r), title: c.title ? c.title(r) : null }));
      tr.addEventListener('click', () => this.select(r.number));
      tr.addEventListener('keydown', (e) => this.onKey(e, r.number));
      body.append(tr);
    }
    const keep = this.scroller.scrollTop;
    this.table.replaceChildren(el('thead', {}, head), body);
    this.scroller.scrollTop = keep;
    if (!this.rows().some((r) => r.number === this.selected)) this.selected = null;
    this.updateItemBar();
  }

  onKey(e, number) {
    const row = e.currentTarget;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      this.select(number);
    } else if (e.key === 'Delete') {
      e.preventDefault();
      this.select(number);
      this.deleteSelected();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const next = e.key === 'ArrowDown' ? row.nextElementSibling : row.previousElementSibling;
      if (next) {
        next.focus();
        this.select(Number(next.dataset.number));
      }
    }
  }

  select(number) {
    this.selected = number;
    for (const tr of this.table.querySelectorAll('tbody tr')) {
      const on = Number(tr.dataset.number) === number;
      tr.classList.toggle('selected', on);
      tr.setAttribute('aria-selected', on ? 'true' : 'false');
    }
    this.updateItemBar();
    this.h.select(this.side, this.kind, number);
  }

  updateItemBar() {
    const row = this.rows().find((r) => r.number === this.selected);
    const on = row !== undefined;
    this.deleteButton.disabled = !on;
    this.copyButton.disabled = !on;
    const noun = { programs: 'program', keymaps: 'keymap', headers: 'sample header' }[this.kind];
    this.selectedLabel.textContent = on ? `${noun} ${row.number} · ${row.name}` : 'nothing selected';
    this.copyButton.textContent = this.kind === 'programs'
      ? `Transfer → ${this.side === 'synth' ? 'scratch' : 'synth'}`
      : `Copy → ${this.side === 'synth' ? 'scratch' : 'synth'}`;
  }

  deleteSelected() {
    const row = this.rows().find((r) => r.number === this.selected);
    if (row) this.h.deleteItem(this.side, this.kind, row);
  }

  copySelected() {
    const row = this.rows().find((r) => r.number === this.selected);
    if (row) this.h.copyItem(this.side, this.kind, row);
  }
}
