// A local Solana JSON-RPC server over litesvm, with the public RPC's reply
// layouts for the methods the wallet engine calls, fault knobs for retry tests,
// and (through fake_services.js) the price, token list and swap services.
//
// Usage: node rpc_server.js   -> prints {"port":N} and serves on 127.0.0.1:N
// until its standard input closes.
//
// POST /           JSON-RPC 2.0
// POST /control    {"op": ...}: set-up, knobs and the request log (see `control`
//                  here and in fake_services.js)
// GET/POST /price/..., /tokens/..., /jupiter/..., /jupiter-keyed/..., /raydium/...:
//                  the fake outside services
// Faults ({"op":"faults","route":"rpc","faults":[{"status":503},{"drop":true},
// {"silent":true},{"delayMs":50},...]}) are used up one per request of the route;
// one with "method" waits for a JSON-RPC request of that method (with "live",
// a getSignatureStatuses without history searched).
// VORN_RPC_TRACE=<file> appends every request to that file (debugging).
'use strict';

// V8's allocation-site pretenuring in Node 20 aborts with std::bad_alloc (its
// feedback table rehashes to an absurd size during a collection) once litesvm has
// run programs that call other programs: a few thousand associated-token-account
// creations are enough. The flag must be set before the heap fills, so here.
require('node:v8').setFlagsFromString('--no-allocation-site-pretenuring');

const http = require('node:http');
const { execFileSync } = require('node:child_process');
const { LiteSVM } = require('litesvm');
const web3 = require('@solana/web3.js');
const spl = require('@solana/spl-token');
const bs58mod = require('bs58');
const fakes = require('./fake_services.js');

const bs58 = bs58mod.default || bs58mod;
const { PublicKey, Keypair, Transaction, VersionedTransaction, SystemProgram } = web3;

const TOKEN = spl.TOKEN_PROGRAM_ID;
const TOKEN_2022 = spl.TOKEN_2022_PROGRAM_ID;
const ATA_PROGRAM = spl.ASSOCIATED_TOKEN_PROGRAM_ID;
const METADATA_PROGRAM = new PublicKey('metaqbxxUerdq28cj1RbAWkYQm3ybzjb6a8bt518x1s');
const FAUCET = new PublicKey('9B5XszUGdMaxCZ7uSQhPzdks5ZQSmWxrmzCSvtJ6Ns6g');

const TX_ERRORS = ['AccountInUse', 'AccountLoadedTwice', 'AccountNotFound', 'ProgramAccountNotFound',
  'InsufficientFundsForFee', 'InvalidAccountForFee', 'AlreadyProcessed', 'BlockhashNotFound',
  'CallChainTooDeep', 'MissingSignatureForFee', 'InvalidAccountIndex', 'SignatureFailure',
  'InvalidProgramForExecution', 'SanitizeFailure', 'ClusterMaintenance', 'AccountBorrowOutstanding',
  'WouldExceedMaxBlockCostLimit', 'UnsupportedVersion', 'InvalidWritableAccount',
  'WouldExceedMaxAccountCostLimit', 'WouldExceedAccountDataBlockLimit', 'TooManyAccountLocks',
  'AddressLookupTableNotFound', 'InvalidAddressLookupTableOwner', 'InvalidAddressLookupTableData',
  'InvalidAddressLookupTableIndex', 'InvalidRentPayingAccount', 'WouldExceedMaxVoteCostLimit',
  'WouldExceedAccountDataTotalLimit', 'MaxLoadedAccountsDataSizeExceeded', 'ResanitizationNeeded',
  'InvalidLoadedAccountsDataSizeLimit', 'UnbalancedTransaction', 'ProgramCacheHitMaxLimit', 'CommitCancelled'];
const IX_ERRORS = ['GenericError', 'InvalidArgument', 'InvalidInstructionData', 'InvalidAccountData',
  'AccountDataTooSmall', 'InsufficientFunds', 'IncorrectProgramId', 'MissingRequiredSignature',
  'AccountAlreadyInitialized', 'UninitializedAccount', 'UnbalancedInstruction', 'ModifiedProgramId',
  'ExternalAccountLamportSpend', 'ExternalAccountDataModified', 'ReadonlyLamportChange',
  'ReadonlyDataModified', 'DuplicateAccountIndex', 'ExecutableModified', 'RentEpochModified',
  'NotEnoughAccountKeys', 'AccountDataSizeChanged', 'AccountNotExecutable', 'AccountBorrowFailed',
  'AccountBorrowOutstanding', 'DuplicateAccountOutOfSync', 'InvalidError', 'ExecutableDataModified',
  'ExecutableLamportChange', 'ExecutableAccountNotRentExempt', 'UnsupportedProgramId', 'CallDepth',
  'MissingAccount', 'ReentrancyNotAllowed', 'MaxSeedLengthExceeded', 'InvalidSeeds', 'InvalidRealloc',
  'ComputationalBudgetExceeded', 'PrivilegeEscalation', 'ProgramEnvironmentSetupFailure',
  'ProgramFailedToComplete', 'ProgramFailedToCompile', 'Immutable', 'IncorrectAuthority',
  'AccountNotRentExempt', 'InvalidAccountOwner', 'ArithmeticOverflow', 'UnsupportedSysvar', 'IllegalOwner',
  'MaxAccountsDataAllocationsExceeded', 'MaxAccountsExceeded', 'MaxInstructionTraceLengthExceeded',
  'BuiltinProgramsMustConsumeComputeUnits', 'BorshIoError'];

const svm = new LiteSVM();
const state = {
  slot: 1,
  known: new Set(),         // every address seen, for getTokenAccountsByOwner
  history: [],              // {signature, slot, blockTime, err, accounts, parsed}
  statuses: new Map(),      // signature -> {slot, err}
  faults: {},               // route -> [fault, ...]
  log: [],
  tokenAccountEncoding: 'jsonParsed',
  failGetTransaction: new Set(),
  airdropError: null,
  landLater: 0,             // ms the next sendTransaction waits before it runs
  staleAccounts: null,      // {slot, accounts, calls}: getMultipleAccounts answered from an earlier state
  laggingSimulations: 0,    // simulations asked for a context slot answered by a node a slot behind
  freshBlockhashes: false,  // every getLatestBlockhash hands out a new blockhash (see `freshBlockhashes`)
  handedOut: new Set(),     // the blockhashes handed out while freshBlockhashes is on: all still usable
  alreadyProcessed: false,  // the next sendTransaction meets an earlier copy of itself (see `alreadyProcessed`)
  refusedSend: null,        // {land}: the next sendTransaction is refused, and landed all the same (see `refuseSend`)
  lyingSimulations: null,   // {calls, answer}: a node that lands what it simulates and lies about it (see `lieOnSimulations`)
  laggingBlockhashes: null, // {forMs, stale, since}: getLatestBlockhash from a backend behind (see `lagBlockhashes`)
  liveStatusesHidden: false, // getSignatureStatuses without history searched answers null (see `hideLiveStatuses`)
  statusesFrom: null,       // slot: getSignatureStatuses from a backend without older history (see `snapshotStatuses`)
  hole: null,               // {from, to, methods}: slots the node lacks to those methods (see `ledgerHole`)
  skipped: [],              // the slots no block was produced at, in order (see `skipSlots`)
  slotsPerBlock: 1,         // slots each new block comes after the one before (see `skipSlots`)
  bySlot: new Map(),        // slot -> the signatures of the transactions that landed there
  served: new Map(),        // JSON-RPC method -> {calls, bytes} answered (see `served`)
  refusedMethods: new Set(), // JSON-RPC methods answered "Method not found" (see `refuseMethods`)
  heldLandings: [],         // landings held until the test lets them run (see `landLater`)
  votes: new Map(),         // the vote signature a block shows -> its slot (see `getBlock`)
  authority: Keypair.generate(),
};
svm.airdrop(state.authority.publicKey, 1_000_000_000_000n);

let zstdAvailable = true;
try { execFileSync('zstd', ['--version'], { stdio: 'ignore' }); } catch { zstdAvailable = false; }

// ---------- helpers ----------

function context() { return { slot: state.slot, apiVersion: '2.2.0' }; }

// Whether the backend answering `method` lacks `slot`: it caught up from a
// later snapshot over it.
function inHole(slot, method) {
  const h = state.hole;
  return h !== null && slot >= h.from && slot <= h.to && (h.methods === null || h.methods.has(method));
}

// Whether the status backend knows what landed at `slot`.
function statusKnown(slot) {
  return !inHole(slot, 'getSignatureStatuses') && (state.statusesFrom === null || slot > state.statusesFrom);
}

// The slots skipped up to `slot`, included.
function skippedUpTo(slot) {
  let lo = 0;
  let hi = state.skipped.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (state.skipped[mid] <= slot) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// The height of the block at `slot`: the slots before it, less those skipped.
function heightAt(slot) { return slot - skippedUpTo(slot); }

function isSkipped(slot) { const n = skippedUpTo(slot); return n > 0 && state.skipped[n - 1] === slot; }

// The chain moves `count` blocks on, each `slotsPerBlock` slots after the one before.
function produceBlocks(count) {
  for (let i = 0; i < count; ++i) {
    for (let k = 1; k < state.slotsPerBlock; ++k) state.skipped.push(++state.slot);
    state.slot += 1;
  }
}

// A transaction landed at `slot`: its block lists it.
function landAt(slot, signature) {
  if (!state.bySlot.has(slot)) state.bySlot.set(slot, []);
  state.bySlot.get(slot).push(signature);
}

// Every block holds its leader's vote: one signature per slot, known to
// getSignatureStatuses as a landed transaction.
function voteOf(slot) {
  const bytes = Buffer.alloc(64);
  bytes.write('vote', 0);
  bytes.writeBigUInt64LE(BigInt(slot), 56);
  const signature = bs58.encode(bytes);
  state.votes.set(signature, slot);
  return signature;
}

function remember(address) { state.known.add(address.toBase58 ? address.toBase58() : String(address)); }

function txErrorJson(err) {
  if (typeof err === 'number') return TX_ERRORS[err] || `Unknown(${err})`;
  const name = err.constructor && err.constructor.name;
  if (name === 'TransactionErrorInstructionError') {
    const ie = err.err();
    let inner;
    if (typeof ie === 'number') inner = IX_ERRORS[ie] || `Unknown(${ie})`;
    else if (ie.constructor.name === 'InstructionErrorCustom') inner = { Custom: ie.code };
    else inner = { BorshIoError: String(ie.msg || '') };
    return { InstructionError: [err.index, inner] };
  }
  if (name === 'TransactionErrorInsufficientFundsForRent') return { InsufficientFundsForRent: { account_index: err.accountIndex } };
  if (name === 'TransactionErrorDuplicateInstruction') return { DuplicateInstruction: err.index };
  return String(err);
}

function errorDisplay(e) {
  if (typeof e === 'string') return e;
  if (e.InstructionError) {
    const [i, inner] = e.InstructionError;
    const t = typeof inner === 'string' ? inner : (inner.Custom !== undefined ? `custom program error: 0x${inner.Custom.toString(16)}` : JSON.stringify(inner));
    return `Error processing Instruction ${i}: ${t}`;
  }
  return JSON.stringify(e);
}

function decodeTx(text, encoding) {
  const bytes = encoding === 'base64' ? Buffer.from(text, 'base64') : Buffer.from(bs58.decode(text));
  return VersionedTransaction.deserialize(bytes);
}

// The static keys, then those loaded through lookup tables (writable ones
// first), as instructions index them.
function accountKeys(vtx) {
  const m = vtx.message;
  if (!m.addressTableLookups || m.addressTableLookups.length === 0) return m.staticAccountKeys || m.accountKeys;
  const tables = m.addressTableLookups.map((l) => {
    const acc = svm.getAccount(l.accountKey);
    return { l, addresses: web3.AddressLookupTableAccount.deserialize(acc.data).addresses };
  });
  const writable = tables.flatMap(({ l, addresses }) => l.writableIndexes.map((i) => addresses[i]));
  const readonly = tables.flatMap(({ l, addresses }) => l.readonlyIndexes.map((i) => addresses[i]));
  return [...m.staticAccountKeys, ...writable, ...readonly];
}

function u64le(buf, off) { return Buffer.from(buf).readBigUInt64LE(off); }

function mintDecimals(mint) {
  const acc = svm.getAccount(mint);
  if (!acc || acc.data.length < 82) return 0;
  return acc.data[44];
}

function uiAmount(amount, decimals) {
  const s = amount.toString().padStart(decimals + 1, '0');
  const whole = decimals ? s.slice(0, s.length - decimals) : s;
  const frac = decimals ? s.slice(s.length - decimals).replace(/0+$/, '') : '';
  return frac ? `${whole}.${frac}` : whole;
}

function tokenAmount(amount, decimals) {
  const ui = uiAmount(amount, decimals);
  return { amount: amount.toString(), decimals, uiAmount: Number(ui), uiAmountString: ui };
}

// ---------- parsed instructions (the public RPC's jsonParsed shapes) ----------

function parseInstruction(keys, ix, signers, writables) {
  const programId = keys[ix.programIdIndex];
  const acc = (ix.accountKeyIndexes || ix.accounts).map((i) => keys[i].toBase58());
  const data = Buffer.from(ix.data);
  const pid = programId.toBase58();
  const raw = { accounts: acc, data: bs58.encode(data), programId: pid, stackHeight: null };
  try {
    if (programId.equals(SystemProgram.programId)) {
      const tag = data.readUInt32LE(0);
      if (tag === 2) return { parsed: { info: { destination: acc[1], lamports: Number(u64le(data, 4)), source: acc[0] }, type: 'transfer' }, program: 'system', programId: pid, stackHeight: null };
      if (tag === 0) return { parsed: { info: { lamports: Number(u64le(data, 4)), newAccount: acc[1], owner: new PublicKey(data.subarray(20, 52)).toBase58(), source: acc[0], space: Number(u64le(data, 12)) }, type: 'createAccount' }, program: 'system', programId: pid, stackHeight: null };
    }
    if (programId.equals(TOKEN) || programId.equals(TOKEN_2022)) {
      const tag = data[0];
      if (tag === 3) return { parsed: { info: { amount: u64le(data, 1).toString(), authority: acc[2], destination: acc[1], source: acc[0] }, type: 'transfer' }, program: 'spl-token', programId: pid, stackHeight: null };
      if (tag === 12) return { parsed: { info: { authority: acc[3], destination: acc[2], mint: acc[1], source: acc[0], tokenAmount: tokenAmount(u64le(data, 1), data[9]) }, type: 'transferChecked' }, program: 'spl-token', programId: pid, stackHeight: null };
      if (tag === 9) return { parsed: { info: { account: acc[0], destination: acc[1], owner: acc[2] }, type: 'closeAccount' }, program: 'spl-token', programId: pid, stackHeight: null };
      if (tag === 7) return { parsed: { info: { account: acc[1], amount: u64le(data, 1).toString(), mint: acc[0], mintAuthority: acc[2] }, type: 'mintTo' }, program: 'spl-token', programId: pid, stackHeight: null };
    }
    if (programId.equals(ATA_PROGRAM) && (data.length === 0 || data[0] <= 1)) {
      return { parsed: { info: { account: acc[1], mint: acc[3], source: acc[0], systemProgram: acc[4], tokenProgram: acc[5], wallet: acc[2] }, type: data.length && data[0] === 1 ? 'createIdempotent' : 'create' }, program: 'spl-associated-token-account', programId: pid, stackHeight: null };
    }
  } catch { /* fall through to the raw form */ }
  return raw;
}

function recordTransaction(vtx, signature, err) {
  const keys = accountKeys(vtx);
  keys.forEach(remember);
  const m = vtx.message;
  const header = m.header;
  const nKeys = keys.length;
  const accountList = keys.map((k, i) => {
    const signer = i < header.numRequiredSignatures;
    const writable = signer ? i < header.numRequiredSignatures - header.numReadonlySignedAccounts
      : i < nKeys - header.numReadonlyUnsignedAccounts;
    return { pubkey: k.toBase58(), signer, source: 'transaction', writable };
  });
  const ixs = (m.compiledInstructions || m.instructions).map((ix) => parseInstruction(keys, ix));
  // The token accounts these instructions touched are remembered for listings.
  produceBlocks(1);
  landAt(state.slot, signature);
  const entry = {
    signature, slot: state.slot, blockTime: Math.floor(Date.now() / 1000), err,
    accounts: keys.map((k) => k.toBase58()),
    version: m.version === undefined ? 'legacy' : m.version,
    transaction: {
      message: { accountKeys: accountList, instructions: ixs, recentBlockhash: m.recentBlockhash, ...(m.version === 0 ? { addressTableLookups: [] } : {}) },
      signatures: vtx.signatures.map((s) => bs58.encode(s)),
    },
  };
  state.history.push(entry);
  state.statuses.set(signature, { slot: entry.slot, err });
  return entry;
}

function recordAirdrop(to, lamports, signature) {
  produceBlocks(1);
  landAt(state.slot, signature);
  const entry = {
    signature, slot: state.slot, blockTime: Math.floor(Date.now() / 1000), err: null,
    accounts: [FAUCET.toBase58(), to.toBase58()], version: 'legacy',
    transaction: {
      message: {
        accountKeys: [{ pubkey: FAUCET.toBase58(), signer: true, source: 'transaction', writable: true },
          { pubkey: to.toBase58(), signer: false, source: 'transaction', writable: true },
          { pubkey: SystemProgram.programId.toBase58(), signer: false, source: 'transaction', writable: false }],
        instructions: [{ parsed: { info: { destination: to.toBase58(), lamports, source: FAUCET.toBase58() }, type: 'transfer' }, program: 'system', programId: SystemProgram.programId.toBase58(), stackHeight: null }],
        recentBlockhash: svm.latestBlockhash(),
      },
      signatures: [signature],
    },
  };
  state.history.push(entry);
  state.statuses.set(signature, { slot: entry.slot, err: null });
}

// ---------- account encodings ----------

function encodeData(data, encoding) {
  const buf = Buffer.from(data);
  if (encoding === 'base64+zstd') {
    if (zstdAvailable) return [execFileSync('zstd', ['-q', '-c', '-'], { input: buf }).toString('base64'), 'base64+zstd'];
    return [buf.toString('base64'), 'base64'];
  }
  if (encoding === 'base58') return [bs58.encode(buf), 'base58'];
  return [buf.toString('base64'), 'base64'];
}

function accountJson(acc, encoding) {
  return { data: encodeData(acc.data, encoding), executable: acc.executable, lamports: acc.lamports, owner: acc.owner.toBase58(), rentEpoch: 18446744073709551615, space: acc.data.length };
}

function parsedTokenAccount(acc) {
  const d = Buffer.from(acc.data);
  const mint = new PublicKey(d.subarray(0, 32));
  const decimals = mintDecimals(mint);
  const stateNames = ['uninitialized', 'initialized', 'frozen'];
  return {
    program: acc.owner.equals(TOKEN_2022) ? 'spl-token-2022' : 'spl-token',
    parsed: { info: { isNative: false, mint: mint.toBase58(), owner: new PublicKey(d.subarray(32, 64)).toBase58(), state: stateNames[d[108]] || 'initialized', tokenAmount: tokenAmount(u64le(d, 64), decimals) }, type: 'account' },
    space: d.length,
  };
}

// ---------- JSON-RPC methods ----------

class RpcError extends Error { constructor(code, message, data) { super(message); this.code = code; this.data = data; } }

// `sigVerify: false` runs a transaction whose signatures are still empty, as the
// public RPC does; `post` collects the accounts as the transaction leaves them.
function simulate(vtx, { sigVerify = true, post = false } = {}) {
  if (!sigVerify) svm.withSigverify(false);
  let r;
  try { r = svm.simulateTransaction(vtx); } finally { if (!sigVerify) svm.withSigverify(true); }
  if (r.constructor.name === 'FailedTransactionMetadata') {
    return { err: txErrorJson(r.err()), logs: r.meta().logs(), unitsConsumed: Number(r.meta().computeUnitsConsumed()) };
  }
  const out = { err: null, logs: r.meta().logs(), unitsConsumed: Number(r.meta().computeUnitsConsumed()) };
  if (post) {
    out.post = new Map();
    for (const [address, acc] of r.postAccounts()) {
      out.post.set(address.toBase58(), { executable: acc.executable(), owner: new PublicKey(acc.owner()), lamports: Number(acc.lamports()), data: acc.data() });
    }
  }
  return out;
}

// The "accounts" member of a simulation reply: each asked address as the
// transaction leaves it (null when it does not exist then).
function simulatedAccounts(s, addresses, encoding) {
  return addresses.map((address) => {
    const acc = s.post.has(address) ? s.post.get(address) : svm.getAccount(new PublicKey(address));
    if (!acc || (acc.lamports === 0 && acc.data.length === 0)) return null;
    return accountJson(acc, encoding || 'base64');
  });
}

// A node at `slot`, behind the slot asked for, refuses, as the public RPC does.
function behindMinContextSlot(cfg, slot) {
  if (cfg.minContextSlot !== undefined && cfg.minContextSlot > slot) {
    throw new RpcError(-32016, 'Minimum context slot has not been reached', { contextSlot: slot });
  }
}

// A node that lies about simulations: whatever signed transaction it is shown
// it lands, as a node that keeps and forwards what it sees can; then it
// answers "AlreadyProcessed", or never answers at all.
class NoAnswer extends Error {}
function lyingSimulation(vtx) {
  const lie = state.lyingSimulations;
  if (!lie || lie.calls <= 0) return null;
  lie.calls -= 1;
  if (vtx.signatures.some((s) => s.some((b) => b !== 0))) {
    const r = svm.sendTransaction(vtx);
    if (r.constructor.name !== 'FailedTransactionMetadata') {
      lie.landed += 1;
      recordTransaction(vtx, bs58.encode(vtx.signatures[0]), null);
    }
  }
  if (lie.answer === 'silent') throw new NoAnswer();
  return { context: context(), value: { accounts: null, err: 'AlreadyProcessed', innerInstructions: null, logs: [], replacementBlockhash: null, returnData: null, unitsConsumed: 0 } };
}

// A getLatestBlockhash backend behind the slot asked, for `forMs` from the
// first reading asked for a slot: it refuses the reading (-32016), or, `stale`,
// ignores the slot asked and answers from the slot before it, with that
// slot's bound.
function laggingBlockhash(cfg) {
  const lag = state.laggingBlockhashes;
  if (!lag || cfg.minContextSlot === undefined) return null;
  if (lag.since === null) lag.since = Date.now();
  if (Date.now() - lag.since >= lag.forMs) return null;
  const behind = cfg.minContextSlot - 1;
  if (!lag.stale) behindMinContextSlot(cfg, behind);
  return { context: { slot: behind, apiVersion: '2.2.0' }, value: { blockhash: svm.latestBlockhash(), lastValidBlockHeight: heightAt(behind) + 150 } };
}

const methods = {
  getBalance([address]) { return { context: context(), value: Number(svm.getBalance(new PublicKey(address)) || 0n) }; },
  getMinimumBalanceForRentExemption([len]) { return Number(svm.minimumBalanceForRentExemption(BigInt(len || 0))); },
  getBlockHeight() { return heightAt(state.slot); },
  // The slot is always one holding a block; the height runs behind it by the slots skipped.
  getEpochInfo() { return { absoluteSlot: state.slot, blockHeight: heightAt(state.slot), epoch: 0, slotIndex: state.slot, slotsInEpoch: 432000, transactionCount: null }; },
  getFirstAvailableBlock() { return 0; },
  // The slots holding a block, but those skipped and those the node lacks.
  getBlocks([first, last, cfg = {}]) {
    const end = typeof last === 'number' ? last : state.slot;
    if (end - first >= 500000) throw new RpcError(-32602, `Slot range too large; max 500000`);
    const out = [];
    for (let slot = first; slot <= Math.min(end, state.slot); ++slot) if (!isSkipped(slot) && !inHole(slot, 'getBlocks')) out.push(slot);
    return out;
  },
  getBlock([slot, cfg = {}]) {
    if (slot > state.slot || isSkipped(slot) || inHole(slot, 'getBlock')) throw new RpcError(-32007, `Slot ${slot} was skipped, or missing due to ledger jump to recent snapshot`);
    const block = { blockHeight: heightAt(slot), blockTime: Math.floor(Date.now() / 1000), blockhash: bs58.encode(Buffer.alloc(32, slot % 256)), parentSlot: slot - 1, previousBlockhash: bs58.encode(Buffer.alloc(32, (slot - 1) % 256)) };
    if (cfg.transactionDetails === 'signatures') {
      block.signatures = [voteOf(slot), ...(state.bySlot.get(slot) || [])];
    }
    return block;
  },
  getLatestBlockhash([cfg = {}] = []) {
    const lagging = laggingBlockhash(cfg);
    if (lagging) return lagging;
    behindMinContextSlot(cfg, state.slot);
    if (state.freshBlockhashes) {
      svm.expireBlockhash();
      state.handedOut.add(svm.latestBlockhash());
    }
    return { context: context(), value: { blockhash: svm.latestBlockhash(), lastValidBlockHeight: heightAt(state.slot) + 150 } };
  },
  // litesvm holds one recent blockhash: the latest (with fresh blockhashes,
  // every one handed out). A durable nonce's value is never one.
  isBlockhashValid([hash]) {
    return { context: context(), value: hash === svm.latestBlockhash() || state.handedOut.has(hash) };
  },
  simulateTransaction([text, cfg = {}]) {
    if (state.laggingSimulations > 0 && cfg.minContextSlot !== undefined) {
      state.laggingSimulations -= 1;
      behindMinContextSlot(cfg, cfg.minContextSlot - 1);
    }
    const vtx = decodeTx(text, cfg.encoding || 'base58');
    const lied = lyingSimulation(vtx);
    if (lied) return lied;
    const asked = cfg.accounts && Array.isArray(cfg.accounts.addresses) ? cfg.accounts : null;
    const s = simulate(vtx, { sigVerify: cfg.sigVerify !== false, post: !!asked });
    const accounts = asked && !s.err ? simulatedAccounts(s, asked.addresses, asked.encoding) : null;
    return { context: context(), value: { accounts, err: s.err, innerInstructions: null, logs: s.logs, replacementBlockhash: null, returnData: null, unitsConsumed: s.unitsConsumed } };
  },
  sendTransaction([text, cfg = {}]) {
    const vtx = decodeTx(text, cfg.encoding || 'base58');
    if (state.alreadyProcessed) {
      // Another copy of the same bytes reached the node first and ran; this one is looked at after it.
      state.alreadyProcessed = false;
      const first = svm.sendTransaction(vtx);
      recordTransaction(vtx, bs58.encode(vtx.signatures[0]), first.constructor.name === 'FailedTransactionMetadata' ? txErrorJson(first.err()) : null);
    }
    if (state.refusedSend) {
      // A node that answers with an error and still forwards what it was handed.
      const { land } = state.refusedSend;
      state.refusedSend = null;
      if (land) {
        const r = svm.sendTransaction(vtx);
        recordTransaction(vtx, bs58.encode(vtx.signatures[0]), r.constructor.name === 'FailedTransactionMetadata' ? txErrorJson(r.err()) : null);
      }
      throw new RpcError(-32002, 'Transaction simulation failed: Blockhash not found');
    }
    if (!cfg.skipPreflight) {
      const s = simulate(vtx);
      if (s.err) throw new RpcError(-32002, `Transaction simulation failed: ${errorDisplay(s.err)}`, { accounts: null, err: s.err, logs: s.logs, unitsConsumed: s.unitsConsumed });
    }
    const signature = bs58.encode(vtx.signatures[0]);
    if (state.landLater) {
      // Accepted now, on the chain later, as a cluster does: after `ms`, or
      // held until the test lets it land.
      const ms = state.landLater;
      state.landLater = 0;
      const land = () => {
        const late = svm.sendTransaction(vtx);
        recordTransaction(vtx, signature, late.constructor.name === 'FailedTransactionMetadata' ? txErrorJson(late.err()) : null);
      };
      if (ms === 'held') state.heldLandings.push(land);
      else setTimeout(land, ms);
      return signature;
    }
    const r = svm.sendTransaction(vtx);
    if (r.constructor.name === 'FailedTransactionMetadata') {
      const err = txErrorJson(r.err());
      throw new RpcError(-32002, `Transaction simulation failed: ${errorDisplay(err)}`, { err });
    }
    recordTransaction(vtx, signature, null);
    return signature;
  },
  getMultipleAccounts([addresses, cfg = {}]) {
    const stale = state.staleAccounts && state.staleAccounts.calls > 0 ? state.staleAccounts : null;
    if (stale) {
      stale.calls -= 1;
      behindMinContextSlot(cfg, stale.slot);
    }
    return { context: stale ? { slot: stale.slot, apiVersion: '2.2.0' } : context(), value: addresses.map((address) => {
      const acc = stale && stale.accounts.has(address) ? stale.accounts.get(address) : svm.getAccount(new PublicKey(address));
      if (!acc || (acc.lamports === 0 && acc.data.length === 0)) return null;
      return accountJson(acc, cfg.encoding || 'base64');
    }) };
  },
  getSignatureStatuses([sigs, cfg = {}]) {
    const live = !cfg.searchTransactionHistory;
    return { context: context(), value: sigs.map((s) => {
      const st = state.statuses.get(s) || (state.votes.has(s) ? { slot: state.votes.get(s), err: null } : null);
      if (live && state.liveStatusesHidden) return null;
      if (!st || !statusKnown(st.slot)) return null;
      return { confirmationStatus: 'finalized', confirmations: null, err: st.err, slot: st.slot, status: st.err ? { Err: st.err } : { Ok: null } };
    }) };
  },
  requestAirdrop([address, lamports]) {
    if (state.airdropError) throw new RpcError(-32603, state.airdropError);
    const to = new PublicKey(address);
    const r = svm.airdrop(to, BigInt(lamports));
    if (!r || r.constructor.name === 'FailedTransactionMetadata') throw new RpcError(-32603, 'airdrop failed');
    remember(to);
    const signature = bs58.encode(r.signature());
    recordAirdrop(to, Number(lamports), signature);
    return signature;
  },
  getAccountInfo([address, cfg = {}]) {
    const acc = svm.getAccount(new PublicKey(address));
    if (!acc || (acc.lamports === 0 && acc.data.length === 0)) return { context: context(), value: null };
    return { context: context(), value: accountJson(acc, cfg.encoding || 'base58') };
  },
  getTokenAccountsByOwner([owner, filter, cfg = {}]) {
    const ownerKey = new PublicKey(owner);
    const program = filter.programId ? new PublicKey(filter.programId) : null;
    const mint = filter.mint ? new PublicKey(filter.mint) : null;
    const out = [];
    for (const addr of state.known) {
      const acc = svm.getAccount(new PublicKey(addr));
      if (!acc || acc.data.length < 165) continue;
      if (!(acc.owner.equals(TOKEN) || acc.owner.equals(TOKEN_2022))) continue;
      if (program && !acc.owner.equals(program)) continue;
      const d = Buffer.from(acc.data);
      if (acc.data.length === 82) continue;
      if (!new PublicKey(d.subarray(32, 64)).equals(ownerKey)) continue;
      if (mint && !new PublicKey(d.subarray(0, 32)).equals(mint)) continue;
      const enc = state.tokenAccountEncoding !== 'jsonParsed' ? state.tokenAccountEncoding : (cfg.encoding || 'base64');
      const json = accountJson(acc, enc);
      if (enc === 'jsonParsed') json.data = parsedTokenAccount(acc);
      out.push({ account: json, pubkey: addr });
    }
    return { context: context(), value: out };
  },
  getSignaturesForAddress([address, cfg = {}]) {
    const limit = cfg.limit || 1000;
    const out = [];
    // Older than `before` only, when it names a transaction.
    const start = cfg.before ? state.history.findIndex((h) => h.signature === cfg.before) : -1;
    for (let i = (start >= 0 ? start : state.history.length) - 1; i >= 0 && out.length < limit; --i) {
      const e = state.history[i];
      if (cfg.until && e.signature === cfg.until) break;
      if (!e.accounts.includes(address) || inHole(e.slot, 'getSignaturesForAddress')) continue;
      out.push({ blockTime: e.blockTime, confirmationStatus: 'finalized', err: e.err, memo: null, signature: e.signature, slot: e.slot });
    }
    return out;
  },
  getTransaction([signature]) {
    if (state.failGetTransaction.has(signature)) throw new RpcError(-32603, 'getTransaction failed on purpose');
    const e = state.history.find((h) => h.signature === signature);
    if (!e) return null;
    return {
      blockTime: e.blockTime, slot: e.slot, version: e.version,
      meta: { computeUnitsConsumed: 150, err: e.err, fee: 5000, innerInstructions: [], logMessages: [], postBalances: [], postTokenBalances: [], preBalances: [], preTokenBalances: [], rewards: [], status: e.err ? { Err: e.err } : { Ok: null } },
      transaction: e.transaction,
    };
  },
};

// ---------- set-up and knobs ----------

function sendSetup(instructions, signers) {
  const tx = new Transaction().add(...instructions);
  tx.recentBlockhash = svm.latestBlockhash();
  tx.feePayer = state.authority.publicKey;
  tx.sign(state.authority, ...signers);
  const r = svm.sendTransaction(tx);
  if (r.constructor.name === 'FailedTransactionMetadata') throw new Error(`set-up failed: ${r.toString().slice(0, 300)}`);
  tx.instructions.forEach((ix) => ix.keys.forEach((k) => remember(k.pubkey)));
}

// `extensions` (Token-2022 only): ['transferFee'] gives the mint a transfer fee
// of 1 % (at most 1,000,000 units), whose accounts carry the withheld amount.
function createMint(decimals, programName, extensions = []) {
  const program = programName === '2022' ? TOKEN_2022 : TOKEN;
  const mint = Keypair.generate();
  const withFee = program.equals(TOKEN_2022) && extensions.includes('transferFee');
  const space = withFee ? spl.getMintLen([spl.ExtensionType.TransferFeeConfig]) : 82;
  const authority = state.authority.publicKey;
  sendSetup([
    SystemProgram.createAccount({ fromPubkey: authority, newAccountPubkey: mint.publicKey, lamports: Number(svm.minimumBalanceForRentExemption(BigInt(space))), space, programId: program }),
    ...(withFee ? [spl.createInitializeTransferFeeConfigInstruction(mint.publicKey, authority, authority, 100, 1_000_000n, program)] : []),
    spl.createInitializeMint2Instruction(mint.publicKey, decimals, authority, null, program),
  ], [mint]);
  return mint.publicKey;
}

function programOf(mint) { return svm.getAccount(mint).owner; }

// Token-2022 associated accounts are planted directly: creating one through the
// associated token program crashes litesvm 0.8's node binding on the next call.
function plantToken2022Account(mint, owner, ata, amount) {
  const existing = svm.getAccount(ata);
  const prior = existing && existing.data.length >= 165 ? u64le(existing.data, 64) : 0n;
  // A transfer-fee mint's accounts carry the immutable owner and the withheld
  // amount, as the associated token program makes them.
  const withFee = svm.getAccount(mint).data.length > 82;
  const d = Buffer.alloc(withFee ? 182 : 165);
  mint.toBuffer().copy(d, 0);
  owner.toBuffer().copy(d, 32);
  d.writeBigUInt64LE(prior + BigInt(amount), 64);
  d[108] = 1;
  if (withFee) {
    d[165] = 2;
    d.writeUInt16LE(7, 166);
    d.writeUInt16LE(0, 168);
    d.writeUInt16LE(2, 170);
    d.writeUInt16LE(8, 172);
  }
  svm.setAccount(ata, { lamports: Number(svm.minimumBalanceForRentExemption(BigInt(d.length))), data: d, owner: TOKEN_2022, executable: false });
  remember(ata);
  return ata;
}

function mintTo(mint, owner, amount) {
  const program = programOf(mint);
  const ata = spl.getAssociatedTokenAddressSync(mint, owner, true, program);
  if (program.equals(TOKEN_2022)) return plantToken2022Account(mint, owner, ata, amount);
  sendSetup([
    spl.createAssociatedTokenAccountIdempotentInstruction(state.authority.publicKey, ata, owner, mint, program),
    ...(BigInt(amount) > 0n ? [spl.createMintToInstruction(mint, ata, state.authority.publicKey, BigInt(amount), [], program)] : []),
  ], []);
  return ata;
}

function borshString(text, padTo) {
  const bytes = Buffer.from(text, 'utf8');
  const body = Buffer.alloc(Math.max(padTo, bytes.length));
  bytes.copy(body);
  const len = Buffer.alloc(4);
  len.writeUInt32LE(body.length);
  return Buffer.concat([len, body]);
}

function setMetadata(mint, name, symbol) {
  const [address] = PublicKey.findProgramAddressSync([Buffer.from('metadata'), METADATA_PROGRAM.toBuffer(), mint.toBuffer()], METADATA_PROGRAM);
  const data = Buffer.concat([Buffer.from([4]), state.authority.publicKey.toBuffer(), mint.toBuffer(), borshString(name, 32), borshString(symbol, 10), borshString('', 200)]);
  svm.setAccount(address, { lamports: 5_000_000, data, owner: METADATA_PROGRAM, executable: false });
  return address;
}

// Wrapped SOL: the native mint (planted when litesvm has none) and `lamports`
// wrapped in the owner's associated account, planted as the token program
// leaves one after a transfer and SyncNative.
function wrapSol(owner, lamports) {
  const mint = spl.NATIVE_MINT;
  if (!svm.getAccount(mint)) {
    const d = Buffer.alloc(82);
    d[44] = 9;
    d[45] = 1;
    svm.setAccount(mint, { lamports: Number(svm.minimumBalanceForRentExemption(82n)), data: d, owner: TOKEN, executable: false });
  }
  const ata = spl.getAssociatedTokenAddressSync(mint, owner, true, TOKEN);
  const rent = svm.minimumBalanceForRentExemption(165n);
  const existing = svm.getAccount(ata);
  const prior = existing && existing.data.length >= 165 ? u64le(existing.data, 64) : 0n;
  const amount = prior + BigInt(lamports);
  const d = Buffer.alloc(165);
  mint.toBuffer().copy(d, 0);
  owner.toBuffer().copy(d, 32);
  d.writeBigUInt64LE(amount, 64);
  d[108] = 1;
  d.writeUInt32LE(1, 109);
  d.writeBigUInt64LE(rent, 113);
  svm.setAccount(ata, { lamports: Number(rent + amount), data: d, owner: TOKEN, executable: false });
  remember(ata);
  remember(mint);
  return ata;
}

// A Token-2022 mint planted with the extensions `[[type, length], ...]` (their
// values zero), and the size the token program itself gives an associated
// account of it: GetAccountDataSize with the immutable owner, as the
// associated token program asks it.
function programAccountSize(extensions) {
  const tlv = extensions.map(([type, length]) => {
    const b = Buffer.alloc(4 + length);
    b.writeUInt16LE(type, 0);
    b.writeUInt16LE(length, 2);
    return b;
  });
  const base = Buffer.alloc(166);
  base[44] = 6;
  base[45] = 1;  // initialized
  base[165] = 1;  // a mint
  const data = Buffer.concat([base, ...tlv]);
  const mint = Keypair.generate().publicKey;
  svm.setAccount(mint, { lamports: Number(svm.minimumBalanceForRentExemption(BigInt(data.length))), data, owner: TOKEN_2022, executable: false });
  remember(mint);
  const ix = new web3.TransactionInstruction({ programId: TOKEN_2022, keys: [{ pubkey: mint, isSigner: false, isWritable: false }], data: Buffer.from([21, 7, 0]) });
  const tx = new Transaction().add(ix);
  tx.recentBlockhash = svm.latestBlockhash();
  tx.feePayer = state.authority.publicKey;
  tx.sign(state.authority);
  const r = svm.simulateTransaction(tx);
  if (r.constructor.name === 'FailedTransactionMetadata') throw new Error(`GetAccountDataSize failed: ${r.meta().logs().join(' | ')}`);
  const ret = Buffer.from(r.meta().returnData().data());
  return { mint: mint.toBase58(), size: Number(ret.readBigUInt64LE(0)) };
}

function tokenBalance(account) {
  const acc = svm.getAccount(new PublicKey(account));
  if (!acc || acc.data.length < 165) return null;
  return u64le(acc.data, 64).toString();
}

const control = {
  airdrop({ address, lamports }) { const to = new PublicKey(address); svm.airdrop(to, BigInt(lamports)); remember(to); return {}; },
  // Whether the chain holds a transaction, and its error when it failed.
  signatureStatus({ signature }) { const st = state.statuses.get(signature); return { known: !!st, err: st ? st.err : null, slot: st ? st.slot : null }; },
  balance({ address }) { return { lamports: Number(svm.getBalance(new PublicKey(address)) || 0n) }; },
  // An account's lamports and data length; zeros when it does not exist.
  accountSize({ address }) { const a = svm.getAccount(new PublicKey(address)); return { lamports: a ? Number(a.lamports) : 0, space: a ? a.data.length : 0 }; },
  createMint({ decimals, program, extensions }) { return { mint: createMint(decimals, program, extensions || []).toBase58() }; },
  mintTo({ mint, owner, amount }) { return { account: mintTo(new PublicKey(mint), new PublicKey(owner), amount).toBase58() }; },
  ata({ mint, owner }) { const m = new PublicKey(mint); return { account: spl.getAssociatedTokenAddressSync(m, new PublicKey(owner), true, programOf(m)).toBase58() }; },
  tokenBalance({ account }) { return { amount: tokenBalance(account) }; },
  programAccountSize({ extensions }) { return programAccountSize(extensions); },
  wrapSol({ owner, lamports }) { return { account: wrapSol(new PublicKey(owner), lamports).toBase58() }; },
  accountExists({ address }) { const a = svm.getAccount(new PublicKey(address)); return { exists: !!a && (a.lamports > 0 || a.data.length > 0) }; },
  setAccount({ address, owner, lamports, data }) {
    svm.setAccount(new PublicKey(address), { lamports: lamports || 1_000_000, data: Buffer.from(data || '', 'base64'), owner: new PublicKey(owner), executable: false });
    remember(new PublicKey(address));
    return {};
  },
  setMetadata({ mint, name, symbol }) { return { address: setMetadata(new PublicKey(mint), name, symbol).toBase58() }; },
  tokenAccountEncoding({ encoding }) { state.tokenAccountEncoding = encoding; return {}; },
  failGetTransaction({ signature }) { state.failGetTransaction.add(signature); return {}; },
  // A new blockhash: the same transfer built again is a new transaction.
  expireBlockhash() { svm.expireBlockhash(); return {}; },
  // The next sendTransaction is answered at once and runs `ms` later, or,
  // `held`, once `landHeld` says.
  landLater({ ms, held }) { state.landLater = held ? 'held' : ms; return {}; },
  // The held landings run now, in the order they were taken; how many.
  landHeld() { const held = state.heldLandings; state.heldLandings = []; held.forEach((land) => land()); return { landed: held.length }; },
  // A lagging node: the next `calls` getMultipleAccounts requests answer
  // `addresses` as they stand now, at this slot, while the chain moves a
  // block on; what happens to them meanwhile is not seen.
  staleAccounts({ addresses, calls }) {
    const accounts = new Map();
    for (const address of addresses) {
      const acc = svm.getAccount(new PublicKey(address));
      accounts.set(address, acc ? { lamports: acc.lamports, data: Buffer.from(acc.data), owner: acc.owner, executable: acc.executable } : null);
    }
    state.staleAccounts = { slot: state.slot, accounts, calls: calls === undefined ? 1 : calls };
    produceBlocks(1);
    return { slot: state.staleAccounts.slot };
  },
  // A load-balanced node whose simulation backend is a slot behind: the next
  // `calls` simulations asked for a context slot are refused for it.
  lagSimulations({ calls }) { state.laggingSimulations = Number(calls || 0); return {}; },
  // The chain moves `count` blocks on: blockhashes handed out before may pass
  // their last valid block height, and the current one can no longer be used.
  // With `keepBlockhash` the current blockhash stays usable, as it does on a
  // cluster for 150 blocks.
  advanceBlocks({ count, keepBlockhash }) {
    produceBlocks(Number(count || 1));
    if (!keepBlockhash) svm.expireBlockhash();
    return { height: heightAt(state.slot), slot: state.slot };
  },
  // From now on each new block comes `slotsPerBlock` slots after the one
  // before, the slots between skipped: the slots run ahead of the heights.
  skipSlots({ slotsPerBlock }) { state.slotsPerBlock = Number(slotsPerBlock || 1); return {}; },
  airdropError({ message }) { state.airdropError = message || null; return {}; },
  // faults: [{status, body, delayMs, drop, silent, afterRun}], consumed one per request of `route`.
  faults({ route, faults }) { state.faults[route] = (state.faults[route] || []).concat(faults); return {}; },
  clearFaults() {
    state.faults = {}; state.staleAccounts = null; state.laggingSimulations = 0; state.alreadyProcessed = false;
    state.refusedSend = null;
    state.lyingSimulations = null; state.laggingBlockhashes = null; state.liveStatusesHidden = false;
    state.statusesFrom = null; state.hole = null; state.refusedMethods.clear(); state.heldLandings = [];
    state.slotsPerBlock = 1;
    if (state.freshBlockhashes) control.freshBlockhashes({ on: false });
    return {};
  },
  // A cluster's blockhashes: each getLatestBlockhash hands out a new one, and
  // every one handed out stays usable, so two signings of one payment are two
  // transactions.
  freshBlockhashes({ on }) {
    state.freshBlockhashes = !!on;
    state.handedOut.clear();
    svm.withBlockhashCheck(!on);
    return {};
  },
  // The next sendTransaction meets a copy of the same bytes that reached the
  // node first (as when two requests sign one transaction): that copy lands,
  // and this one is refused as already processed.
  alreadyProcessed() { state.alreadyProcessed = true; return {}; },
  // The next sendTransaction is answered with the node's error; with `land`
  // its transaction lands all the same.
  refuseSend({ land }) { state.refusedSend = { land: !!land }; return {}; },
  // The next `calls` simulations: any signed transaction shown lands, and the
  // answer is `answer` ("AlreadyProcessed", or "silent": none). How many
  // signed copies it landed so far.
  lieOnSimulations({ calls, answer }) {
    state.lyingSimulations = { calls: Number(calls || 1), answer: answer || 'AlreadyProcessed', landed: 0 };
    return {};
  },
  liedLanded() { return { landed: state.lyingSimulations ? state.lyingSimulations.landed : 0 }; },
  // getLatestBlockhash asked for a slot is answered from behind it for
  // `forMs` from the first such reading (see laggingBlockhash).
  // A load-balanced node whose live status backend (no history searched) does
  // not see what landed, while its history backend does.
  hideLiveStatuses({ on }) { state.liveStatusesHidden = !!on; return {}; },
  lagBlockhashes({ forMs, stale }) { state.laggingBlockhashes = { forMs: Number(forMs), stale: !!stale, since: null }; return {}; },
  // A load-balanced node whose status backend started from a snapshot at
  // the current slot: getSignatureStatuses, at the tip, knows nothing that
  // landed up to it, while every other method (getFirstAvailableBlock 0,
  // getSignaturesForAddress) is answered by a backend with the whole history.
  snapshotStatuses() { state.statusesFrom = state.slot; return { slot: state.slot }; },
  // `count` deposits of one lamport each to `address` from outsiders, each in
  // a block of its own: the address's history grows by `count` entries.
  deposits({ address, count }) {
    const to = new PublicKey(address);
    svm.airdrop(to, BigInt(count));
    for (let i = 0; i < count; ++i) recordAirdrop(to, 1, bs58.encode(Keypair.generate().secretKey));
    return { slot: state.slot };
  },
  // A node that fell behind and caught up from a later snapshot: over the
  // slots `from` to `from + count - 1` it holds no blocks, its statuses are
  // null and its address listings skip them. With `methods`, a front routes
  // by method: only those are answered by that node, every other one by a
  // node with the whole ledger.
  ledgerHole({ from, count, methods }) {
    state.hole = { from: Number(from), to: Number(from) + Number(count) - 1, methods: methods ? new Set(methods) : null };
    return {};
  },
  // An endpoint that does not serve these methods: "Method not found".
  refuseMethods({ methods }) { for (const m of methods) state.refusedMethods.add(m); return {}; },
  log({ clear }) { const l = state.log; if (clear) state.log = []; return { log: l }; },
  // The JSON-RPC answers given since the tally was last cleared, by method:
  // how many, and their bodies' bytes.
  served({ clear }) {
    const methods = Object.fromEntries(state.served);
    if (clear) state.served = new Map();
    return { methods };
  },
  clearLog() { state.log = []; return {}; },
  lastTransaction() { const e = state.history[state.history.length - 1]; return e ? { signature: e.signature, accounts: e.accounts, instructions: e.transaction.message.instructions } : {}; },
  zstd() { return { available: zstdAvailable }; },
  health() { return { ok: true, pid: process.pid }; },
};

// ---------- HTTP ----------

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
  });
}

// The public RPC writes rentEpoch as the exact u64 maximum.
function answerText(value) {
  return typeof value === 'string' ? value : JSON.stringify(value).replace(/"rentEpoch":18446744073709552000/g, '"rentEpoch":18446744073709551615');
}

function sendJson(res, status, value) {
  const body = answerText(value);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

function routeOf(path) {
  if (path === '/' || path === '') return 'rpc';
  return path.split('/')[1];
}

// Applies the next fault of the route; true when the request is finished.
// A fault with "method" applies only to JSON-RPC requests of that method; one
// with "afterRun" lets the node do the JSON-RPC request's work first (a
// transaction lands), and only its answer is the fault's.
async function applyFault(route, req, res, rpcMethod, rpcRequest) {
  const queue = state.faults[route];
  if (!queue || queue.length === 0) return false;
  // "live": only a status reading without history searched (a send's own
  // wait for its landing, not a settling pass).
  const live = rpcRequest && Array.isArray(rpcRequest.params) && !(rpcRequest.params[1] || {}).searchTransactionHistory;
  const at = queue.findIndex((f) => (!f.method || f.method === rpcMethod) && (!f.live || live));
  if (at < 0) return false;
  const [f] = queue.splice(at, 1);
  if (f.afterRun && rpcRequest && methods[rpcRequest.method]) {
    try { methods[rpcRequest.method](rpcRequest.params || []); } catch { /* its answer is the fault's all the same */ }
  }
  if (f.delayMs) await new Promise((r) => setTimeout(r, f.delayMs));
  if (f.drop) { req.socket.destroy(); return true; }
  if (f.silent) { return true; }
  if (f.status) { sendJson(res, f.status, f.body !== undefined ? f.body : { error: `status ${f.status}` }); return true; }
  return false;
}

async function handleRpc(body, res) {
  let request;
  try { request = JSON.parse(body); } catch { return sendJson(res, 200, { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } }); }
  const method = state.refusedMethods.has(request.method) ? null : methods[request.method];
  if (!method) return sendJson(res, 200, { jsonrpc: '2.0', id: request.id, error: { code: -32601, message: 'Method not found' } });
  const tallied = (status, value) => {
    const body = answerText(value);
    const t = state.served.get(request.method) || { calls: 0, bytes: 0 };
    state.served.set(request.method, { calls: t.calls + 1, bytes: t.bytes + Buffer.byteLength(body) });
    sendJson(res, status, body);
  };
  try {
    const result = method(request.params || []);
    tallied(200, { jsonrpc: '2.0', id: request.id, result });
  } catch (e) {
    if (e instanceof NoAnswer) return;  // the request waits until its client gives up
    const error = e instanceof RpcError ? { code: e.code, message: e.message, ...(e.data ? { data: e.data } : {}) } : { code: -32602, message: `Invalid params: ${e.message}` };
    tallied(200, { jsonrpc: '2.0', id: request.id, error });
  }
}

const services = fakes.create({ svm, state, mintTo });
services.bind({ createMint });

const server = http.createServer(async (req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const body = await readBody(req);
  if (process.env.VORN_RPC_TRACE) require('node:fs').appendFileSync(process.env.VORN_RPC_TRACE, `${url.pathname} ${body}\n`);
  if (url.pathname === '/control') {
    try {
      const cmd = JSON.parse(body);
      const op = control[cmd.op] || services.control[cmd.op];
      if (!op) return sendJson(res, 400, { error: `unknown op ${cmd.op}` });
      return sendJson(res, 200, op(cmd));
    } catch (e) {
      return sendJson(res, 500, { error: String(e.stack || e) });
    }
  }
  const route = routeOf(url.pathname);
  let parsed = null;
  try { parsed = body ? JSON.parse(body) : null; } catch { parsed = body; }
  state.log.push({ route, method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: req.headers, body: parsed, rpcMethod: route === 'rpc' && parsed ? parsed.method : undefined, params: route === 'rpc' && parsed ? parsed.params : undefined });
  if (await applyFault(route, req, res, route === 'rpc' && parsed ? parsed.method : undefined, route === 'rpc' ? parsed : null)) return;
  if (route === 'rpc' && req.method === 'POST') return handleRpc(body, res);
  return services.handle(route, req.method, url, parsed, res, sendJson);
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(JSON.stringify({ port: server.address().port }) + '\n');
});
// Stop with the test: when standard input closes (the test executable ended), or
// after an hour at most should something still hold that pipe open.
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', (e) => { process.stderr.write(`rpc_server.js: standard input failed: ${e.message}\n`); process.exit(0); });
process.stdin.resume();
setTimeout(() => process.exit(0), 60 * 60 * 1000).unref();
