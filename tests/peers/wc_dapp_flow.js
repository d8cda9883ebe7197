// A real DApp (@walletconnect/sign-client) against a real `vorn daemon`, both
// through the local relay of wc_relay.js on 127.0.0.1. The human's side is a
// client of the daemon's socket. Run with `node --require ./loopback_only.js`.
//
//   node wc_dapp_flow.js <vorn binary> <scratch directory>
//
// Prints one JSON line {"ok": true, "figures": {...}} and exits 0, or prints
// the failure and exits 1.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startRelay, parseExact, writeExact } = require('./wc_relay');
const { DEVNET, PROJECT_ID, newDapp: newTestDapp, nextDeleteRequest, signMessageError } = require('./wc_test_dapp');

const [vornBinary, scratch] = process.argv.slice(2);
const METHODS = ['solana_getAccounts', 'solana_signMessage', 'solana_signTransaction'];
const DEADLINE_MS = 60_000;

function withDeadline(promise, what, ms = DEADLINE_MS) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

// ---- The daemon and its client socket ----

class DaemonConnection {
  constructor(socketPath) {
    this.socketPath = socketPath;
    this.events = [];
    this.waiters = [];
    this.replies = new Map();
  }

  open() {
    return new Promise((resolve, reject) => {
      this.socket = net.connect(this.socketPath, resolve);
      this.socket.once('error', reject);
      let buffered = '';
      this.socket.on('data', (chunk) => {
        buffered += chunk.toString('utf8');
        let nl;
        while ((nl = buffered.indexOf('\n')) >= 0) {
          const line = buffered.slice(0, nl);
          buffered = buffered.slice(nl + 1);
          if (line.trim()) this.onLine(parseExact(line));
        }
      });
    });
  }

  onLine(message) {
    if (typeof message.event === 'string') {
      this.events.push(message);
      this.waiters = this.waiters.filter((w) => !w(message));
    } else if (message.id === '') {
      throw new Error(`the daemon could not read a command: ${message.error}`);
    } else if (this.replies.has(message.id)) {
      this.replies.get(message.id)(message);
      this.replies.delete(message.id);
    }
  }

  request(action) {
    const id = crypto.randomUUID();
    const reply = new Promise((resolve) => this.replies.set(id, resolve));
    this.socket.write(writeExact({ id, action }) + '\n');
    return withDeadline(reply, `reply to ${action.type}`);
  }

  async ok(action) {
    const reply = await this.request(action);
    assert.equal(reply.status, 'ok', `${action.type}: ${reply.error}`);
    return reply.data;
  }

  // The first WalletConnect event (already seen or still to come) that matches.
  waitWc(what, match) {
    const test = (e) => e.event === 'wc_session_event' && match(e.data);
    const seen = this.events.find(test);
    if (seen) return Promise.resolve(seen.data);
    return withDeadline(
      new Promise((resolve) => {
        this.waiters.push((e) => {
          if (!test(e)) return false;
          resolve(e.data);
          return true;
        });
      }),
      what,
    );
  }

  wcEvents(kind) {
    return this.events.filter((e) => e.event === 'wc_session_event' && e.data.kind === kind).map((e) => e.data);
  }

  close() {
    this.socket?.destroy();
  }
}

function daemonEnv(relayUrl) {
  const home = path.join(scratch, 'home');
  return {
    PATH: process.env.PATH,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_RUNTIME_DIR: path.join(scratch, 'run'),
    VORN_CONFIG_DIR: path.join(scratch, 'config'),
    VORN_DATA_DIR: path.join(scratch, 'data'),
    VORN_WC_RELAY_URL: relayUrl,
    VORN_WC_PROJECT_ID: PROJECT_ID,
  };
}

async function startDaemon(relayUrl, run) {
  const socketDir = path.join(scratch, 'sock');
  const log = fs.openSync(path.join(scratch, `daemon-${run}.log`), 'w');
  const child = spawn(vornBinary, ['daemon', '--socket-dir', socketDir], {
    env: daemonEnv(relayUrl),
    stdio: ['ignore', log, log],
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const socketPath = path.join(socketDir, 'vorn.sock');
  const started = Date.now();
  for (;;) {
    const conn = new DaemonConnection(socketPath);
    try {
      await conn.open();
      return { child, exited, conn };
    } catch {
      conn.close();
      if (child.exitCode !== null) throw new Error(`daemon exited with ${child.exitCode}`);
      if (Date.now() - started > DEADLINE_MS) throw new Error('daemon socket never appeared');
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

// SIGTERM, as `vorn daemon --stop` sends it.
async function stopDaemon(daemon) {
  daemon.child.kill('SIGTERM');
  daemon.conn.close();
  const end = await withDeadline(daemon.exited, 'daemon exit');
  assert.equal(end.code, 0, `daemon exit ${JSON.stringify(end)}`);
}

// ---- The DApps ----

function newDapp(relayUrl, name) {
  return newTestDapp({ relayUrl, name, description: `${name} for tests`, storagePrefix: name });
}

function proposeSolana(dapp) {
  return dapp.connect({
    optionalNamespaces: { solana: { chains: [DEVNET], methods: METHODS, events: ['accountsChanged'] } },
  });
}

// Pairs a DApp through the daemon and waits for the proposal the daemon announces.
async function pairAndPropose(conn, dapp, name) {
  const { uri, approval } = await proposeSolana(dapp);
  const approvalResult = approval().then(
    (session) => ({ session }),
    (error) => ({ error }),
  );
  await conn.ok({ type: 'WcConnect', params: { uri } });
  const proposed = await conn.waitWc(`proposal of ${name}`, (d) => d.kind === 'SessionProposed' && d.peer_name === name);
  return { proposed, approvalResult };
}

function solanaAccount(session) {
  return session.namespaces.solana.accounts[0];
}

async function main() {
  const figures = {};
  const relay = await startRelay();
  let daemon = await startDaemon(relay.url, 1);
  let conn = daemon.conn;

  const first = await conn.ok({ type: 'WalletCreate', params: { name: 'first', password: null, network: 'solana' } });
  const second = await conn.ok({ type: 'WalletCreate', params: { name: 'second', password: null, network: 'solana' } });

  // Pair, see the proposal, approve with the second wallet.
  const dapp = await newDapp(relay.url, 'Test DApp');
  const one = await pairAndPropose(conn, dapp, 'Test DApp');
  assert.equal(one.proposed.peer_url, 'https://dapp.test');
  assert.ok(!JSON.stringify(one.proposed).includes('symKey'), 'no pairing key in events');
  const approved = await conn.ok({
    type: 'WcApproveProposal',
    params: { proposal_id: one.proposed.proposal_id, wallet_id: second.id },
  });
  assert.equal(approved.wallet_address, second.address);
  const { session, error } = await withDeadline(one.approvalResult, 'approval()');
  assert.ok(session, `approval failed: ${error?.message}`);
  assert.equal(solanaAccount(session), `${DEVNET}:${second.address}`);
  await conn.waitWc('settlement acknowledged', (d) => d.kind === 'SessionSettled' && d.topic === session.topic);

  // solana_getAccounts is answered from the session.
  const accounts = await withDeadline(
    dapp.request({ topic: session.topic, chainId: DEVNET, request: { method: 'solana_getAccounts', params: {} } }),
    'getAccounts',
  );
  assert.deepEqual(accounts, [{ address: `${DEVNET}:${second.address}`, pubkey: second.address }]);

  // A signing request hears 5000 at once.
  const signStarted = Date.now();
  const signed = await withDeadline(signMessageError(dapp, session.topic, second.address), 'signMessage answer');
  figures.sign_message_rejected_ms = Date.now() - signStarted;
  assert.ok(signed, 'signMessage must be refused');
  assert.equal(signed.code, 5000, JSON.stringify(signed));
  const told = await conn.waitWc('signing request event', (d) => d.kind === 'SessionRequest');
  assert.equal(told.method, 'solana_signMessage');
  assert.equal(told.answer, 'rejected');
  assert.ok(!('params' in told), 'request params stay out of events');

  // Two approvals within one second both settle.
  const dappA = await newDapp(relay.url, 'DApp A');
  const dappB = await newDapp(relay.url, 'DApp B');
  const a = await pairAndPropose(conn, dappA, 'DApp A');
  const b = await pairAndPropose(conn, dappB, 'DApp B');
  const twoStarted = Date.now();
  await Promise.all([
    conn.ok({ type: 'WcApproveProposal', params: { proposal_id: a.proposed.proposal_id, wallet_id: first.id } }),
    conn.ok({ type: 'WcApproveProposal', params: { proposal_id: b.proposed.proposal_id, wallet_id: first.id } }),
  ]);
  const [ra, rb] = await Promise.all([a.approvalResult, b.approvalResult]);
  assert.ok(ra.session && rb.session, 'both approvals resolve');
  await Promise.all(
    [ra.session, rb.session].map((s) =>
      conn.waitWc(`settlement of ${s.topic.slice(0, 8)}`, (d) => d.kind === 'SessionSettled' && d.topic === s.topic),
    ),
  );
  figures.two_settlements_ms = Date.now() - twoStarted;

  // A rejection reaches the DApp.
  const dappR = await newDapp(relay.url, 'Rejected DApp');
  const r = await pairAndPropose(conn, dappR, 'Rejected DApp');
  await conn.ok({ type: 'WcRejectProposal', params: { proposal_id: r.proposed.proposal_id } });
  const rejected = await withDeadline(r.approvalResult, 'rejection');
  assert.ok(rejected.error, 'approval() must fail');
  assert.equal(rejected.error.code, 5000, JSON.stringify(rejected.error));

  // A proposal past its expiry: no longer offered, refused with a text that
  // says so, its pairing failed, and no session stored for it. The DApp's
  // clock runs 297 s behind while it proposes, so its five minutes end in three
  // seconds.
  const dappE = await newDapp(relay.url, 'Expired DApp');
  const realNow = Date.now;
  Date.now = () => realNow() - 297_000;
  let offer;
  try {
    offer = await proposeSolana(dappE);
  } finally {
    Date.now = realNow;
  }
  offer.approval().catch(() => {});
  await conn.ok({ type: 'WcConnect', params: { uri: offer.uri } });
  const expiring = await conn.waitWc('proposal of Expired DApp', (d) => d.kind === 'SessionProposed' && d.peer_name === 'Expired DApp');
  assert.ok(expiring.expiry_timestamp > 0, JSON.stringify(expiring));
  while (Date.now() / 1000 < expiring.expiry_timestamp + 1) await new Promise((res) => setTimeout(res, 100));
  const offered = await conn.ok({ type: 'WcProposalList' });
  assert.ok(!offered.some((p) => p.proposal_id === expiring.proposal_id), 'an expired proposal is no longer offered');
  const late = await conn.request({
    type: 'WcApproveProposal',
    params: { proposal_id: expiring.proposal_id, wallet_id: first.id },
  });
  assert.equal(late.status, 'error', JSON.stringify(late));
  assert.match(late.error, /Proposal expired/, late.error);
  const failedPairing = await conn.waitWc('the expired proposal\'s pairing fails', (d) => d.kind === 'PairingFailed' && d.topic === expiring.pairing_topic);
  assert.match(failedPairing.error, /Proposal expired/);

  const listed = await conn.ok({ type: 'WcSessionList' });
  assert.deepEqual(
    listed.map((s) => s.topic).sort(),
    [session.topic, ra.session.topic, rb.session.topic].sort(),
  );
  assert.equal(listed.find((s) => s.topic === session.topic).wallet_address, second.address);

  // Restart: the sessions come back, and nothing the relay hands the new
  // connection again is handled a second time.
  await stopDaemon(daemon);
  const publishedBefore = relay.stats.published;
  const replayedBefore = relay.stats.replayed;
  daemon = await startDaemon(relay.url, 2);
  conn = daemon.conn;
  const restored = await withDeadline(
    (async () => {
      for (;;) {
        const l = await conn.ok({ type: 'WcSessionList' });
        if (l.length === 3) return l;
        await new Promise((res) => setTimeout(res, 100));
      }
    })(),
    'sessions after restart',
  );
  assert.equal(restored.length, 3);
  const again = await withDeadline(
    dapp.request({ topic: session.topic, chainId: DEVNET, request: { method: 'solana_getAccounts', params: {} } }),
    'getAccounts after restart',
  );
  assert.deepEqual(again, accounts);
  // The DApp's request and the wallet's answer: two messages; an old request
  // answered again would add more.
  figures.published_after_restart = relay.stats.published - publishedBefore;
  figures.old_messages_handed_to_restarted_wallet = relay.stats.replayed - replayedBefore;
  assert.ok(figures.old_messages_handed_to_restarted_wallet > 0, 'the relay hands the old messages over again');
  assert.equal(figures.published_after_restart, 2);
  assert.equal(conn.wcEvents('SessionRequest').length, 0, 'no old signing request parked again');

  // The restored session refuses signing as before.
  const signedAgain = await withDeadline(signMessageError(dapp, session.topic, second.address), 'signMessage answer after restart');
  assert.ok(signedAgain, 'signMessage after restart must be refused');
  assert.equal(signedAgain.code, 5000, JSON.stringify(signedAgain));

  // Disconnect from the wallet's side reaches the DApp with its reason ...
  const deleted = nextDeleteRequest(dapp);
  await conn.ok({ type: 'WcDisconnect', params: { topic: session.topic } });
  const heard = await withDeadline(deleted, 'session delete at the DApp');
  assert.deepEqual(heard, { topic: session.topic, code: 6000 });
  // ... and from the DApp's side reaches the wallet.
  await dappA.disconnect({ topic: ra.session.topic, reason: { code: 6000, message: 'User disconnected' } });
  const gone = await conn.waitWc('deletion by the DApp', (d) => d.kind === 'SessionDeleted' && d.topic === ra.session.topic);
  assert.equal(gone.reason, 'DApp disconnected');
  assert.equal(gone.peer_name, 'DApp A');
  const left = await conn.ok({ type: 'WcSessionList' });
  assert.deepEqual(
    left.map((s) => s.topic),
    [rb.session.topic],
  );

  await stopDaemon(daemon);
  for (const c of [dapp, dappA, dappB, dappR, dappE]) await c.core.relayer.transportClose().catch(() => {});
  await relay.close();
  figures.relay_methods = relay.stats.methods;
  process.stdout.write(JSON.stringify({ ok: true, figures }) + '\n');
}

main().then(
  () => process.exit(0),
  (e) => {
    process.stdout.write(JSON.stringify({ ok: false, error: String(e && e.stack ? e.stack : e) }) + '\n');
    process.exit(1);
  },
);
