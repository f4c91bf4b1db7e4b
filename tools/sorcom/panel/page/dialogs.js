// The library's prompts as dialogs: its message boxes with their buttons, and its choice
// of a substitute WAV file (the file is uploaded, the library gets the panel's copy).
// Another page may answer first: the dialog then closes by itself. And the page's own
// questions: a yes/no confirmation, and a choice among named answers (replace, or the next
// free number, or cancel).
import { post, upload } from './api.js';
import { el } from './format.js';

export class Prompts {
  constructor(report) {
    this.report = report;
    this.dialog = document.getElementById('prompt');
    this.title = document.getElementById('prompt-title');
    this.text = document.getElementById('prompt-text');
    this.fileBox = document.getElementById('prompt-file');
    this.fileInput = document.getElementById('prompt-file-input');
    this.buttons = document.getElementById('prompt-buttons');
    this.current = null;
    this.dialog.addEventListener('cancel', (e) => {
      // Escape takes the safe answer.
      e.preventDefault();
      if (this.current) this.answer(this.current.safe);
    });
  }

  open(p) {
    this.current = { id: p.id, kind: p.kind };
    this.fileBox.hidden = p.kind !== 'file';
    this.buttons.replaceChildren();
    if (p.kind === 'file') {
      this.title.textContent = p.title || 'Choose a file';
      this.text.textContent = `The library asks for a file${p.initial_name ? ` in place of ${p.initial_name}` : ''}.`;
      this.fileInput.value = '';
      this.current.safe = { cancel: true };
      this.buttons.append(
        el('button', { type: 'button', class: 'primary', text: 'Use this file', onclick: () => this.answerFile() }),
        el('button', { type: 'button', text: 'Skip', onclick: () => this.answer({ cancel: true }) }),
      );
    } else {
      this.title.textContent = p.caption || 'SORCOM';
      this.text.textContent = p.text || '';
      this.dialog.classList.toggle('stop', !!p.stop);
      const buttons = p.buttons || [{ label: 'OK', value: 1 }];
      this.current.safe = { button: buttons[buttons.length - 1].value };
      buttons.forEach((b, i) => {
        this.buttons.append(el('button', { type: 'button', class: i === 0 ? 'primary' : null, text: b.label, onclick: () => this.answer({ button: b.value }) }));
      });
    }
    if (!this.dialog.open) this.dialog.showModal();
    const first = this.buttons.querySelector('button');
    if (first) first.focus();
  }

  async answerFile() {
    const f = this.fileInput.files[0];
    if (!f) {
      this.fileInput.focus();
      return;
    }
    try {
      const up = await upload(f);
      await this.answer({ upload: up.id });
    } catch (e) {
      this.report(e.message);
    }
  }

  async answer(a) {
    if (!this.current) return;
    const body = { id: this.current.id };
    if (a.button !== undefined) body.button = a.button;
    if (a.upload) body.upload = a.upload;
    this.close(this.current.id);
    try {
      await post('prompt', body);
    } catch (e) {
      this.report(e.message);
    }
  }

  close(id) {
    if (this.current && this.current.id === id) {
      this.current = null;
      if (this.dialog.open) this.dialog.close();
    }
  }

  // Every dialog ends (the panel has ended).
  closeAll() {
    this.current = null;
    for (const d of document.querySelectorAll('dialog')) if (d.open) d.close();
  }
}

// A yes/no question of the page itself.
export async function confirmAction(text, ok = 'OK') {
  return (await choose('Are you sure?', text, [{ label: ok, value: 'ok' }, { label: 'Cancel', value: '' }])) === 'ok';
}

// A question with named answers: `answers` [{label, value}], the first the primary one;
// resolves with the value chosen ('' for Escape).
export function choose(title, text, answers) {
  const d = document.getElementById('confirm');
  document.getElementById('confirm-title').textContent = title;
  document.getElementById('confirm-text').textContent = text;
  const box = document.getElementById('confirm-buttons');
  box.replaceChildren(...answers.map((a, i) => el('button', { value: a.value, class: i === 0 ? 'primary' : null, text: a.label })));
  return new Promise((resolve) => {
    d.addEventListener('close', () => resolve(d.returnValue), { once: true });
    d.returnValue = '';
    d.showModal();
    box.querySelector('button').focus();
  });
}
