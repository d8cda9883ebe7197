// A DApp (@walletconnect/sign-client) for the terminal interface's DApps tab,
// driven through files in a control directory so that a test can act in the
// interface between its steps. Run with `node --require ./loopback_only.js`.
//
//   node tui_dapp.js <control directory>
//
// Writes: relay_url (the local relay), uri (the pairing URI), approval (one
// JSON line: {"account": ...} or {"code": ..., "message": ...}). After an
// approval, for each file "sign_N" (N = 1, 2, ... in turn) it asks
// solana_signMessage and writes sign_result_N ({"code": ...}); the wallet's
// delete, whenever it comes, is written to deleted ({"topic": ..., "code": ...}).
// It ends when the file "stop" appears or after two minutes.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { startRelay } = require('./wc_relay');
const { DEVNET, newDapp, nextDeleteRequest, signMessageError } = require('./wc_test_dapp');

const [control] = process.argv.slice(2);
const LIFETIME_MS = 120_000;

const put = (name, text) => {
  fs.writeFileSync(path.join(control, `${name}.tmp`), text);
  fs.renameSync(path.join(control, `${name}.tmp`), path.join(control, name));
};
const exists = (name) => fs.existsSync(path.join(control, name));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(name) {
  while (!exists(name)) {
    if (exists('stop')) return false;
    await sleep(25);
  }
  return true;
}

async function main() {
  setTimeout(() => process.exit(2), LIFETIME_MS).unref();
  // The relay's traffic goes to standard error, for the test's failure report.
  const relay = await startRelay({ log: (m) => console.error(new Date().toISOString(), m) });
  put('relay_url', relay.url);
  const dapp = await newDapp({ relayUrl: relay.url, name: 'Test DApp', description: 'Test DApp for the terminal' });
  const deleted = nextDeleteRequest(dapp);
  const { uri, approval } = await dapp.connect({
    optionalNamespaces: {
      solana: { chains: [DEVNET], methods: ['solana_signMessage', 'solana_getAccounts'], events: [] },
    },
  });
  put('uri', uri);
  let session;
  try {
    session = await approval();
    put('approval', JSON.stringify({ account: session.namespaces.solana.accounts[0] }));
  } catch (e) {
    put('approval', JSON.stringify({ code: e.code, message: e.message }));
  }
  if (session) {
    deleted.then((heard) => put('deleted', JSON.stringify(heard)));
    for (let round = 1; await waitFor(`sign_${round}`); ++round) {
      const refused = await signMessageError(dapp, session.topic, 'x');
      put(`sign_result_${round}`, JSON.stringify({ code: refused ? refused.code : 0 }));
    }
  }
  await waitFor('stop');
  await dapp.core.relayer.transportClose().catch(() => {});
  await relay.close();
}

main().then(
  () => process.exit(0),
  (e) => {
    put('failure', String(e && e.stack ? e.stack : e));
    process.exit(1);
  },
);
