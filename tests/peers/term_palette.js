// Prints the published Catppuccin colours of the four flavours, and the green
// steps the terminal theme derives from them, as JSON.
const { flavors } = require("@catppuccin/palette");

const f32 = Math.fround;
const step = (v, k) => Math.trunc(Math.min(255, Math.max(0, f32(f32(v) * f32(k)))));

const out = {};
for (const name of ["mocha", "latte", "macchiato", "frappe"]) {
  const colours = {};
  for (const [key, c] of Object.entries(flavors[name].colors)) colours[key] = [c.rgb.r, c.rgb.g, c.rgb.b];
  const g = colours.green;
  for (const k of ["0.33", "0.5", "0.75", "0.6"]) colours["green*" + k] = g.map((v) => step(v, Number(k)));
  out[name] = colours;
}
process.stdout.write(JSON.stringify(out));
