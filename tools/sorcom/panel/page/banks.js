// The synth bank and the scratch bank side by side: each with its status, its actions and
// its programs, keymaps and sample headers as a list to select, delete or copy from. Each
// list is one Tab stop: the arrow keys, Home, End, Page Up and Page Down move within it,
// Enter selects, Delete deletes (after a question), and after a delete the row that took
// the deleted one's place has the focus.
import { el, bytes, baseName, hz } from './format.js';

const KINDS = [
  { key: 'programs', label: 'Programs' },
  { key: 'keymaps', label: 'Keymaps' },
  { key: 'headers', label: 'Sample headers' },
];
const PAGE = 10;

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
      { key: 'file', label: 'File', cell: (r) => (r.alias_of !== null && r.alias_of !== undefined ? `alias of ${r.alias_of}` : baseName(r.file) || (r.external ? '?' : 'built in')), title: (r) => r.file || '' },
      { key: 'rate', label: 'Rate', cell: (r) => hz(r.rate) },
      { key: 'bits', label: 'Bits', cell: (r) => (r.external && r.bits ? r.bits : '–') },
      { key: 'loop', label: 'Loop', cell: (r) => loopOf(r) },
    );
  }
  if (side === 'synth') cols.push({ key: 'dirty', label: '', cell: (r) => (r.dirty ? '●' : ''), title: (r) => (r.dirty ? 'changed since the bank was last loaded or saved' : '') });
  return cols;
}

export class BankView {
  constructor(root, side, handlers) {
    this.root = root;
    this.side = side;
    this.h = handlers;
    this.kind = 'programs';
    this.selected = null;
    this.current = null; // the row that holds the list's Tab stop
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
      el('button', { text: 'Open…', title: 'Open a bank file into this bank (it replaces what the bank holds)', onclick: () => fileInput.click() }),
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
    actions.append(el('button', { text: `Copy all → ${other}`, title: `Copy the whole ${this.side} bank into the ${other} bank (it replaces what that bank holds)`, onclick: () => this.h.copyBank(other) }));

    this.tabs = el('div', { class: 'tabs', role: 'tablist', 'aria-label': `${this.side} bank items` });
    this.tabButtons = {};
    for (const k of KINDS) {
      const b = el('button', { role: 'tab', id: `${this.side}-tab-${k.key}`, tabindex: k.key === this.kind ? '0' : '-1', 'aria-selected': k.key === this.kind ? 'true' : 'false', onclick: () => this.show(k.key) }, k.label, el('span', { class: 'count' }));
      b.addEventListener('keydown', (e) => this.onTabKey(e, k.key));
      this.tabButtons[k.key] = b;
      this.tabs.append(b);
    }
    this.itemBar = el('div', { class: 'item-actions' });
    this.deleteButton = el('button', { class: 'danger-outline', text: 'Delete', disabled: true, title: 'Delete the selected item (Delete key)', onclick: () => this.deleteSelected() });
    this.copyButton = el('button', { text: `Copy → ${other}`, disabled: true, title: `Copy the selected item into the ${other} bank`, onclick: () => this.copySelected() });
    this.selectedLabel = el('span', { class: 'selected-label', text: 'nothing selected' });
    this.itemBar.append(this.selectedLabel, this.copyButton, this.deleteButton);

    this.table = el('table', { class: 'items', role: 'grid', 'aria-label': `${this.side} bank` });
    this.table.addEventListener('keydown', (e) => this.onKey(e));
    // The row that has the focus holds the list's Tab stop, however it got the focus.
    this.table.addEventListener('focusin', (e) => {
      const tr = e.target.closest('tbody tr');
      if (!tr || Number(tr.dataset.number) === this.current) return;
      const old = this.row(this.current);
      if (old) old.tabIndex = -1;
      this.current = Number(tr.dataset.number);
      tr.tabIndex = 0;
    });
    this.table.addEventListener('click', (e) => {
      const tr = e.target.closest('tbody tr');
      if (tr) this.select(Number(tr.dataset.number), true);
    });
    this.empty = el('p', { class: 'hint empty', tabindex: '-1', text: '' });
    this.scroller = el('div', { class: 'scroller' }, this.table, this.empty);
    this.root.append(el('header', { class: 'bank-head' }, el('div', {}, this.title, this.summary), actions), this.tabs, this.scroller, this.itemBar);
  }

  onTabKey(e, key) {
    const keys = KINDS.map((k) => k.key);
    const at = keys.indexOf(key);
    let next = null;
    if (e.key === 'ArrowRight') next = keys[(at + 1) % keys.length];
    else if (e.key === 'ArrowLeft') next = keys[(at + keys.length - 1) % keys.length];
    else if (e.key === 'Home') next = keys[0];
    else if (e.key === 'End') next = keys[keys.length - 1];
    if (next === null) return;
    e.preventDefault();
    this.show(next);
    this.tabButtons[next].focus();
  }

  show(kind) {
    this.kind = kind;
    for (const [k, b] of Object.entries(this.tabButtons)) {
      b.setAttribute('aria-selected', k === kind ? 'true' : 'false');
      b.tabIndex = k === kind ? 0 : -1;
    }
    this.selected = null;
    this.current = null;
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

  counts() {
    const s = (this.data && this.data.status) || {};
    return { programs: s.programs || 0, keymaps: s.keymaps || 0, headers: s.sample_headers || 0 };
  }

  render() {
    const rows = this.rows();
    const hadFocus = this.root.contains(document.activeElement) && this.table.contains(document.activeElement);
    if (!rows.some((r) => r.number === this.selected)) this.selected = null;
    if (!rows.some((r) => r.number === this.current)) this.current = this.selected ?? (rows.length ? rows[0].number : null);
    const cols = columns(this.kind, this.side);
    const head = el('tr', {}, ...cols.map((c) => el('th', { scope: 'col', class: `c-${c.key}`, text: c.label })));
    const body = el('tbody');
    for (const r of rows) {
      const tr = el('tr', {
        tabindex: r.number === this.current ? '0' : '-1',
        dataset: { number: r.number },
        class: this.selected === r.number ? 'selected' : null,
        'aria-selected': this.selected === r.number ? 'true' : 'false',
      });
      for (const c of cols) tr.append(el('td', { class: `c-${c.key}`, text: c.cell(r), title: c.title ? c.title(r) : null }));
      body.append(tr);
    }
    const keep = this.scroller.scrollTop;
    this.table.replaceChildren(el('thead', {}, head), body);
    this.scroller.scrollTop = keep;
    this.empty.textContent = rows.length ? '' : `No ${KINDS.find((k) => k.key === this.kind).label.toLowerCase()} in this bank.`;
    this.empty.hidden = rows.length > 0;
    if (hadFocus) this.focusCurrent();
    this.updateItemBar();
  }

  row(number) {
    return this.table.querySelector(`tbody tr[data-number="${number}"]`);
  }

  focusCurrent() {
    const tr = this.current === null ? null : this.row(this.current);
    if (tr) {
      tr.focus();
    } else {
      this.tabButtons[this.kind].focus();
    }
  }

  moveTo(number) {
    const old = this.row(this.current);
    if (old) old.tabIndex = -1;
    this.current = number;
    const tr = this.row(number);
    if (tr) {
      tr.tabIndex = 0;
      tr.focus();
      tr.scrollIntoView({ block: 'nearest' });
    }
    this.select(number);
  }

  onKey(e) {
    const rows = this.rows();
    if (!rows.length) return;
    const at = Math.max(0, rows.findIndex((r) => r.number === this.current));
    const go = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: rows.length - 1, PageDown: at + PAGE, PageUp: at - PAGE }[e.key];
    if (go !== undefined) {
      e.preventDefault();
      this.moveTo(rows[Math.min(rows.length - 1, Math.max(0, go))].number);
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      this.select(rows[at].number, true);
    } else if (e.key === 'Delete') {
      e.preventDefault();
      this.select(rows[at].number);
      this.deleteSelected();
    }
  }

  select(number, now = false) {
    this.selected = number;
    const old = this.row(this.current);
    if (old && this.current !== number) old.tabIndex = -1;
    this.current = number;
    for (const tr of this.table.querySelectorAll('tbody tr')) {
      const on = Number(tr.dataset.number) === number;
      tr.classList.toggle('selected', on);
      tr.setAttribute('aria-selected', on ? 'true' : 'false');
      if (on) tr.tabIndex = 0;
    }
    this.updateItemBar();
    this.h.select(this.side, this.kind, number, now);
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

  // After the item `number` went: the row after it (or before it, when it was the last)
  // holds the focus.
  async deleted(number) {
    const rows = this.rows();
    const at = rows.findIndex((r) => r.number === number);
    const next = rows[at + 1] || rows[at - 1];
    this.selected = null;
    this.current = next ? next.number : null;
    await this.h.refreshed();
    this.focusCurrent();
  }

  async deleteSelected() {
    const row = this.rows().find((r) => r.number === this.selected);
    if (row && (await this.h.deleteItem(this.side, this.kind, row))) await this.deleted(row.number);
    else this.focusCurrent();
  }

  copySelected() {
    const row = this.rows().find((r) => r.number === this.selected);
    if (row) this.h.copyItem(this.side, this.kind, row);
  }
}
