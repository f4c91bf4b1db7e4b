// Pictures of what the banks hold: a sample header's waveform with its loop marked (drawn
// on a canvas from the panel's reduced peak list of its file), and the keyboard a program
// or keymap covers (an SVG: one row per keymap, each entry spanning the keys it plays and
// naming the sample header it plays).
import { el } from './format.js';

const SVG = 'http://www.w3.org/2000/svg';
const BLACK = new Set([1, 3, 6, 8, 10]);

function svg(tag, attrs = {}, ...children) {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  for (const c of children) e.append(c);
  return e;
}

export function noteName(n) {
  const names = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
  return `${names[n % 12]}${Math.floor(n / 12) - 1}`;
}

// The waveform of `peaks` ({frames, low, high, looped, loop_start_frame, loop_end_frame})
// on a new canvas `width` x `height` CSS pixels.
export function waveform(peaks, width = 560, height = 110) {
  const canvas = el('canvas', { class: 'waveform', role: 'img' });
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  canvas.style.width = `${width}px`;
  canvas.style.height = `${height}px`;
  const g = canvas.getContext('2d');
  g.scale(ratio, ratio);
  g.fillStyle = '#f8f9fb';
  g.fillRect(0, 0, width, height);
  const mid = height / 2;
  const n = peaks.low.length;
  const frames = Math.max(1, peaks.frames);
  const x = (frame) => (frame / frames) * width;
  let loop = '';
  if (peaks.looped && peaks.loop_end_frame > peaks.loop_start_frame) {
    const a = x(peaks.loop_start_frame);
    const b = x(Math.min(peaks.loop_end_frame, frames));
    g.fillStyle = 'rgba(31, 157, 85, 0.12)';
    g.fillRect(a, 0, b - a, height);
    loop = `, looping from frame ${peaks.loop_start_frame} to ${peaks.loop_end_frame}`;
  }
  g.strokeStyle = '#2f6fed';
  g.lineWidth = 1;
  g.beginPath();
  for (let i = 0; i < n; i += 1) {
    const px = ((i + 0.5) / n) * width;
    g.moveTo(px, mid - (peaks.high[i] / 127) * (mid - 4));
    g.lineTo(px, mid - (peaks.low[i] / 127) * (mid - 4) + 0.5);
  }
  g.stroke();
  g.strokeStyle = '#d0d5de';
  g.beginPath();
  g.moveTo(0, mid);
  g.lineTo(width, mid);
  g.stroke();
  if (loop) {
    g.fillStyle = '#1f9d55';
    g.strokeStyle = '#1f9d55';
    g.font = '11px system-ui, sans-serif';
    for (const [frame, label, align] of [[peaks.loop_start_frame, 'loop start', 'left'], [Math.min(peaks.loop_end_frame, frames), 'loop end', 'right']]) {
      const px = Math.min(width - 1, Math.max(1, x(frame)));
      g.beginPath();
      g.moveTo(px, 0);
      g.lineTo(px, height);
      g.stroke();
      g.textAlign = align;
      g.fillText(label, align === 'left' ? px + 3 : px - 3, 12);
    }
  }
  canvas.setAttribute('aria-label', `Waveform of ${frames} frames${loop || ', not looped'}`);
  return canvas;
}

// The keyboard that `keymaps` ([{number, name, missing, entries: [{low, high, header}]}])
// cover; `headerName(n)` names a sample header.
export function keyboard(keymaps, headerName) {
  const keyW = 6;
  const rowH = 22;
  const keysH = 34;
  const top = 4;
  const width = 128 * keyW;
  const rows = keymaps.length;
  const height = top + rows * (rowH + 4) + keysH + 16;
  const root = svg('svg', { class: 'keyboard', viewBox: `0 0 ${width} ${height}`, width, height, role: 'img' });
  const colours = ['#2f6fed', '#1f9d55', '#c27c0e', '#8e44ad', '#d13438', '#0f7c90'];
  const described = [];
  keymaps.forEach((k, row) => {
    const y = top + row * (rowH + 4);
    root.append(svg('rect', { x: 0, y, width, height: rowH, fill: '#f3f4f7', rx: 3 }));
    if (k.missing) {
      root.append(svg('text', { x: 4, y: y + 15, class: 'kb-label' }, `keymap ${k.number} is not in the bank`));
      return;
    }
    k.entries.forEach((e, i) => {
      if (e.low > e.high) return;
      const colour = colours[(row + i) % colours.length];
      const name = headerName(e.header);
      const rect = svg('rect', { x: e.low * keyW, y, width: (e.high - e.low + 1) * keyW, height: rowH, fill: colour, 'fill-opacity': 0.8, rx: 3 });
      rect.append(svg('title', {}, `Keymap ${k.number}: ${noteName(e.low)}-${noteName(e.high)} plays sample header ${e.header}${name ? ` (${name})` : ''}`));
      root.append(rect);
      const label = `${e.header}${name ? ` ${name}` : ''}`;
      if ((e.high - e.low + 1) * keyW > 40) root.append(svg('text', { x: e.low * keyW + 4, y: y + 15, class: 'kb-label light' }, label));
      described.push(`${noteName(e.low)} to ${noteName(e.high)}: sample header ${label}`);
    });
  });
  const ky = top + rows * (rowH + 4);
  for (let n = 0; n < 128; n += 1) {
    const black = BLACK.has(n % 12);
    root.append(svg('rect', { x: n * keyW, y: ky, width: keyW, height: black ? keysH * 0.62 : keysH, fill: black ? '#1d2330' : '#fff', stroke: '#c8ced9', 'stroke-width': 0.5 }));
    if (n % 12 === 0) root.append(svg('text', { x: n * keyW + 1, y: ky + keysH + 12, class: 'kb-note' }, noteName(n)));
  }
  root.setAttribute('aria-label', described.length ? `Keys played: ${described.join('; ')}` : 'No keys are played');
  return root;
}
