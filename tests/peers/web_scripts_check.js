// Compiles every inline <script> of the HTML documents named on the command
// line, without running them; prints the first syntax error and exits 1.
'use strict';
const fs = require('fs');
const vm = require('vm');

let failed = false;
for (const file of process.argv.slice(2)) {
  const html = fs.readFileSync(file, 'utf8');
  const re = /<script>([\s\S]*?)<\/script>/g;
  let m;
  let index = 0;
  while ((m = re.exec(html)) !== null) {
    index++;
    try {
      new vm.Script(m[1], {filename: `${file}#script${index}`});
    } catch (e) {
      console.error(`${file} script ${index}: ${e.message}`);
      failed = true;
    }
  }
  if (index === 0) {
    console.error(`${file}: no script`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
