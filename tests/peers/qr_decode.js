// Decodes a QR code drawn with half-block characters, as a terminal shows it.
// Standard input: the text lines of the code; each character holds two module
// rows ("█" both dark, "▀" upper dark, "▄" lower dark, blank both light).
// Standard output: the decoded text, or nothing with exit status 1.
'use strict';

const jsQR = require('jsqr');

const lines = require('node:fs').readFileSync(0, 'utf8').split('\n').filter((l) => l.length > 0);
const rows = [];
for (const line of lines) {
  const upper = [];
  const lower = [];
  for (const ch of line) {
    upper.push(ch === '█' || ch === '▀');
    lower.push(ch === '█' || ch === '▄');
  }
  rows.push(upper, lower);
}
const width = Math.max(...rows.map((r) => r.length));
const scale = 8;
const margin = 4;
const size = (n) => (n + 2 * margin) * scale;
const w = size(width);
const h = size(rows.length);
const data = new Uint8ClampedArray(w * h * 4).fill(255);
rows.forEach((row, y) => {
  row.forEach((dark, x) => {
    if (!dark) return;
    for (let dy = 0; dy < scale; dy += 1) {
      for (let dx = 0; dx < scale; dx += 1) {
        const i = (((y + margin) * scale + dy) * w + (x + margin) * scale + dx) * 4;
        data[i] = 0;
        data[i + 1] = 0;
        data[i + 2] = 0;
      }
    }
  });
});
const code = jsQR(data, w, h);
if (!code) process.exit(1);
process.stdout.write(code.data);
