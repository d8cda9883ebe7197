// Runs the pages' shared script (the first inline script of the HTML document
// given as argument) in a bare context and checks its text helpers.
'use strict';
const fs = require('fs');
const vm = require('vm');
const assert = require('assert');

const html = fs.readFileSync(process.argv[2], 'utf8');
const script = /<script>([\s\S]*?)<\/script>/.exec(html)[1];
const context = {
  fetch: () => new Promise(() => {}),
  EventSource: class { addEventListener() {} close() {} },
  document: {getElementById: () => null, addEventListener() {}},
  URL,
  location: {pathname: '/'},
  window: {addEventListener() {}},
  setTimeout, clearTimeout, console, Date, Math, JSON, Number, String, Object, Array,
};
vm.createContext(context);
vm.runInContext(script, context);
const run = (code) => vm.runInContext(code, context);

assert.strictEqual(run("truncateAddr('123456789012')"), '123456...9012');
assert.strictEqual(run("truncateAddr('12345678901')"), '12345678901');
assert.strictEqual(run('truncateAddr(undefined)'), '');
assert.strictEqual(run('humanDuration(59)'), '< 1m');
assert.strictEqual(run('humanDuration(3600)'), '1h');
assert.strictEqual(run('humanDuration(90061)'), '1d 1h 1m');
assert.strictEqual(run('humanDuration(0)'), 'expired');
assert.strictEqual(run('humanDuration(-5)'), 'expired');
assert.strictEqual(run("timeRemaining('2000-01-01T00:00:00Z')"), 'expired');
assert.strictEqual(run('timeRemaining(null)'), '');
assert.strictEqual(run('timeFmt(null)'), '');
// Untrusted text loses control characters and bidirectional overrides.
assert.strictEqual(run("clean('Cold\\u202E1.0 SOL\\u0007\\u001b[31m\\u2066x\\u2069')"), 'Cold1.0 SOL[31mx');
assert.strictEqual(run("clean('plain text, \\u00e9 and \\u05d0')"), 'plain text, \u00e9 and \u05d0');
// A transfer's bare program error reads as what it means, the raw text kept.
assert.strictEqual(run("readableError('Transaction failed: custom program error: 0x1')"),
  'Insufficient funds for this transfer (Transaction failed: custom program error: 0x1)');
assert.strictEqual(run("readableError('custom program error: 0x10')"), 'custom program error: 0x10');
assert.strictEqual(run("readableError(undefined)"), '');
// A transfer the rent minimum refused says so, and whose account it is.
assert.match(run("readableError('Send failed: Transaction results in an account (1) with insufficient funds for rent')"),
  /^Refused by the rent minimum: the recipient's account would hold less than the 0\.00089088 SOL/);
assert.match(run("readableError('Transaction results in an account (0) with insufficient funds for rent')"),
  /^Refused by the rent minimum: the wallet would keep less than/);
// The store's duplicate texts read as what they mean.
assert.match(run("readableError('Daemon error: Failed to add contact: database error: UNIQUE constraint failed: address_book.address, address_book.network')"),
  /^This address is already in your contacts/);
// RPC addresses: http or https with a host, or nothing at all.
for (const good of ['', 'https://api.devnet.solana.com', 'http://127.0.0.1:8899/']) {
  assert.strictEqual(run(`rpcUrlProblem('Devnet RPC URL', ${JSON.stringify(good)})`), null, good);
}
for (const bad of ['htp:/nope', 'api.devnet.solana.com', 'ftp://host', 'https:/x', 'javascript:alert(1)']) {
  assert.match(run(`rpcUrlProblem('Devnet RPC URL', ${JSON.stringify(bad)})`), /^Devnet RPC URL: .* is not a web address/, bad);
}
// Hide Balances hides every figure drawn through balanceText.
assert.strictEqual(run("balanceText('1.500000000')"), '1.500000000');
assert.strictEqual(run("balancesHidden = true; balanceText('1.500000000')"), '\u2022\u2022\u2022\u2022');
console.log('ok');
