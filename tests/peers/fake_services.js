// Stand-ins for the outside services the wallet engine calls, with the reply
// shapes those services send: the SOL price, the verified token list, and the
// Jupiter and Raydium swap APIs. Swap transactions are real v0 transactions built
// with @solana/web3.js against the litesvm state of rpc_server.js, so a wallet that
// signs and sends one sees it execute.
'use strict';

const web3 = require('@solana/web3.js');
const spl = require('@solana/spl-token');

const { PublicKey, Keypair, SystemProgram, TransactionMessage, VersionedTransaction } = web3;
const WSOL = 'So11111111111111111111111111111111111111112';

const DEFAULT_TOKEN_LIST = [
  { address: 'DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263', name: 'Bonk', symbol: 'Bonk', decimals: 5, logoURI: 'https://example.invalid/bonk.png', tags: ['verified', 'community'], daily_volume: 81234567.5, created_at: '2024-04-26T10:56:58.893768Z', freeze_authority: null, mint_authority: null, permanent_delegate: null, minted_at: '2022-12-25T01:24:08Z', extensions: { coingeckoId: 'bonk' } },
  { address: '7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr', name: 'POPCAT', symbol: 'POPCAT', decimals: 9, logoURI: 'https://example.invalid/popcat.png', tags: ['verified'], daily_volume: 12345.25, created_at: '2024-04-26T10:56:58.893768Z', freeze_authority: null, mint_authority: null, permanent_delegate: null, minted_at: null, extensions: {} },
  { address: '9zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz', name: 'popcat copy', symbol: 'popcat', decimals: 6, logoURI: null, tags: ['verified'], daily_volume: null, created_at: '2024-05-01T00:00:00Z', freeze_authority: null, mint_authority: null, permanent_delegate: null, minted_at: null, extensions: {} },
  { address: 'J1toso1uCk3RLmjorhTtrVwY9HJ7X8V9yYac6Y7kGCPn', name: 'Jito Staked SOL', symbol: 'JitoSOL', decimals: 9, logoURI: null, tags: ['verified', 'lst'], daily_volume: 555.5, created_at: '2024-04-26T10:56:58.893768Z', freeze_authority: null, mint_authority: null, permanent_delegate: null, minted_at: null, extensions: {} },
  { address: 'bSo13r4TkiE4KumL71LsHTPpL2euBYLFx6h9HP3piy1', name: 'BlazeStake Staked SOL', symbol: 'bSOL', decimals: 9, logoURI: null, tags: ['verified', 'lst'], daily_volume: 77.7, created_at: '2024-04-26T10:56:58.893768Z', freeze_authority: null, mint_authority: null, permanent_delegate: null, minted_at: null, extensions: {} },
];

function create({ svm, state, mintTo }) {
  const knobs = {
    price: { status: 200, body: { solana: { usd: 142.37 } } },
    tokens: { status: 200, body: DEFAULT_TOKEN_LIST },
    quote: { jupiter: null, raydium: null },  // {status, body} overrides
    swap: { jupiter: null, raydium: null },
    pool: null,  // {keypair, outputMint, program, rateNum, rateDen}
    takesMore: 0n,  // lamports a dishonest swap transaction also moves from the user to the pool
    craft: {},  // what hand-made swap transactions do besides the swap (see `swapCraft`)
  };
  // The other party of hand-made swap transactions: a delegate, a close
  // authority, a new owner, a fee payer.
  const attacker = Keypair.generate();
  const COMPUTE_BUDGET = new PublicKey('ComputeBudget111111111111111111111111111111');

  // A unit price, and a unit limit unless `limit` is undefined (the runtime's default then).
  function computeBudget(limit, microLamports) {
    const l = Buffer.alloc(5); l[0] = 2; if (limit !== undefined) l.writeUInt32LE(limit, 1);
    const p = Buffer.alloc(9); p[0] = 3; p.writeBigUInt64LE(BigInt(microLamports), 1);
    return [...(limit !== undefined ? [new web3.TransactionInstruction({ programId: COMPUTE_BUDGET, keys: [], data: l })] : []),
      new web3.TransactionInstruction({ programId: COMPUTE_BUDGET, keys: [], data: p })];
  }

  // A 32-byte key of arbitrary bytes (a multisig's signers need not be on the curve).
  function keyOf(bytes) { return new PublicKey(Buffer.from(bytes)); }

  // The signers of a Token-2022 multisig whose 355 bytes read, taken as a
  // token account, as one the wallet owns: its address at bytes 32-64 and 2 at
  // byte 165, the other party among the signers.
  function disguisedSigners(user) {
    const image = Buffer.alloc(355);
    user.toBuffer().copy(image, 32);
    image[108] = 1;
    image[165] = 2;
    const signers = [];
    for (let k = 0; k < 7; k++) signers.push(keyOf(image.subarray(3 + 32 * k, 35 + 32 * k)));
    signers[6] = attacker.publicKey;
    return signers;
  }

  // The swap service's own durable nonce account, its authority the other
  // party: made anew, with the chain moved past the blockhash it was made at
  // so that its nonce can be used.
  function serviceNonce() {
    svm.airdrop(attacker.publicKey, 1_000_000_000n);
    const nonce = Keypair.generate();
    const lamports = Number(svm.minimumBalanceForRentExemption(BigInt(web3.NONCE_ACCOUNT_LENGTH)));
    const tx = new web3.Transaction().add(...SystemProgram.createNonceAccount({ fromPubkey: attacker.publicKey, noncePubkey: nonce.publicKey, authorizedPubkey: attacker.publicKey, lamports }).instructions);
    tx.recentBlockhash = svm.latestBlockhash();
    tx.feePayer = attacker.publicKey;
    tx.sign(attacker, nonce);
    const r = svm.sendTransaction(tx);
    if (r.constructor.name === 'FailedTransactionMetadata') throw new Error(`nonce account: ${r.toString().slice(0, 200)}`);
    svm.expireBlockhash();
    return nonce.publicKey;
  }

  // The instructions a hand-made swap adds, the signers they need, and the
  // blockhash it is built on when not the latest.
  function crafted(user) {
    const c = knobs.craft;
    const before = [];
    const after = [];
    const signers = [];
    let blockhash;
    if (c.nonce) {
      // Advancing the service's nonce comes first, signed by the service, as
      // the runtime asks of a transaction built on a nonce.
      const noncePubkey = new PublicKey(knobs.nonceAccount);
      before.push(SystemProgram.nonceAdvance({ noncePubkey, authorizedPubkey: attacker.publicKey }));
      signers.push(attacker);
      if (c.nonce === 'durable') blockhash = web3.NonceAccount.fromAccountData(Buffer.from(svm.getAccount(noncePubkey).data)).nonce;
    }
    if (c.priority) before.push(...computeBudget(c.priority.units, c.priority.microLamports));
    const account = c.account ? new PublicKey(c.account) : null;
    const mint = c.mint ? new PublicKey(c.mint) : null;
    const program = c.program ? new PublicKey(c.program) : spl.TOKEN_PROGRAM_ID;
    if (c.grant === 'approve') after.push(spl.createApproveInstruction(account, attacker.publicKey, user, BigInt(c.amount), [], program));
    if (c.grant === 'approveChecked') after.push(spl.createApproveCheckedInstruction(account, mint, attacker.publicKey, user, BigInt(c.amount), c.decimals, [], program));
    if (c.grant === 'setOwner') after.push(spl.createSetAuthorityInstruction(account, user, spl.AuthorityType.AccountOwner, attacker.publicKey, [], program));
    if (c.grant === 'setCloseAuthority') after.push(spl.createSetAuthorityInstruction(account, user, spl.AuthorityType.CloseAccount, attacker.publicKey, [], program));
    if (c.grant === 'assign') after.push(SystemProgram.assign({ accountPubkey: user, programId: new PublicKey(c.programId) }));
    if (c.grant === 'mintAuthority') after.push(spl.createSetAuthorityInstruction(mint, user, spl.AuthorityType.MintTokens, attacker.publicKey, [], program));
    if (c.grant === 'newAccount') {
      // A token account the user funds: its owner and close authority as asked.
      const fresh = Keypair.generate();
      signers.push(fresh);
      after.push(SystemProgram.createAccount({ fromPubkey: user, newAccountPubkey: fresh.publicKey, lamports: Number(c.lamports), space: spl.ACCOUNT_SIZE, programId: program }));
      after.push(spl.createInitializeAccount3Instruction(fresh.publicKey, mint, c.owner === 'other' ? attacker.publicKey : user, program));
      if (c.closeAuthority === 'other') after.push(spl.createSetAuthorityInstruction(fresh.publicKey, user, spl.AuthorityType.CloseAccount, attacker.publicKey, [], program));
      if (c.closeAuthority === 'self') after.push(spl.createSetAuthorityInstruction(fresh.publicKey, user, spl.AuthorityType.CloseAccount, user, [], program));
      state.known.add(fresh.publicKey.toBase58());
      knobs.lastAccount = fresh.publicKey.toBase58();
    }
    if (c.grant === 'disguisedMultisig') {
      // The wallet's lamports in a multisig that reads, by shape, as its token account.
      const fresh = Keypair.generate();
      signers.push(fresh);
      after.push(SystemProgram.createAccount({ fromPubkey: user, newAccountPubkey: fresh.publicKey, lamports: Number(c.lamports), space: 355, programId: spl.TOKEN_2022_PROGRAM_ID }));
      after.push(spl.createInitializeMultisigInstruction(fresh.publicKey, disguisedSigners(user), 1, spl.TOKEN_2022_PROGRAM_ID));
      state.known.add(fresh.publicKey.toBase58());
      knobs.lastAccount = fresh.publicKey.toBase58();
    }
    if (c.grant === 'frozenAccount') {
      // A token account of the other party's mint, funded by the wallet, given
      // one token and frozen by that mint's freeze authority.
      const fresh = Keypair.generate();
      const m = new PublicKey(knobs.attackerMint);
      signers.push(fresh, attacker);
      after.push(SystemProgram.createAccount({ fromPubkey: user, newAccountPubkey: fresh.publicKey, lamports: Number(c.lamports), space: spl.ACCOUNT_SIZE, programId: spl.TOKEN_PROGRAM_ID }));
      after.push(spl.createInitializeAccount3Instruction(fresh.publicKey, m, user));
      after.push(spl.createMintToInstruction(m, fresh.publicKey, attacker.publicKey, 1n));
      after.push(spl.createFreezeAccountInstruction(fresh.publicKey, m, attacker.publicKey));
      state.known.add(fresh.publicKey.toBase58());
      knobs.lastAccount = fresh.publicKey.toBase58();
    }
    if (c.grant === 'lockedStake') {
      // A stake account the wallet funds and withdraws from, locked until 2100
      // with the other party as custodian.
      const fresh = Keypair.generate();
      signers.push(fresh);
      after.push(...web3.StakeProgram.createAccount({ fromPubkey: user, stakePubkey: fresh.publicKey, authorized: new web3.Authorized(user, user), lockup: new web3.Lockup(4102444800, 0, attacker.publicKey), lamports: Number(c.lamports) }).instructions);
      state.known.add(fresh.publicKey.toBase58());
      knobs.lastAccount = fresh.publicKey.toBase58();
    }
    if (c.grant === 'delegateTakes') {
      // The other party, a delegate the wallet's account already had, moves its tokens.
      const m = new PublicKey(c.mint);
      const to = spl.getAssociatedTokenAddressSync(m, attacker.publicKey, true);
      signers.push(attacker);
      after.push(spl.createAssociatedTokenAccountIdempotentInstruction(attacker.publicKey, to, attacker.publicKey, m));
      after.push(spl.createTransferInstruction(account, to, attacker.publicKey, BigInt(c.amount)));
    }
    if (c.wrapInto) {
      // SOL into the wallet's own wrapped SOL account, kept there.
      const wsol = spl.getAssociatedTokenAddressSync(new PublicKey(WSOL), user, true);
      after.push(SystemProgram.transfer({ fromPubkey: user, toPubkey: wsol, lamports: BigInt(c.wrapInto) }));
      after.push(spl.createSyncNativeInstruction(wsol));
    }
    if (c.tip) after.push(SystemProgram.transfer({ fromPubkey: user, toPubkey: attacker.publicKey, lamports: BigInt(c.tip) }));
    if (c.grant === 'nonceAuthority') after.push(SystemProgram.nonceAuthorize({ noncePubkey: account, authorizedPubkey: user, newAuthorizedPubkey: attacker.publicKey }));
    if (c.grant === 'closeToOther') after.push(spl.createCloseAccountInstruction(account, attacker.publicKey, user, [], program));
    return { before, after, signers, blockhash };
  }

  // An active address lookup table holding `addresses`, planted on the bank:
  // the transaction then names those accounts through it.
  function lookupTable(addresses) {
    const key = Keypair.generate().publicKey;
    const data = Buffer.alloc(56 + 32 * addresses.length);
    data.writeUInt32LE(1, 0);
    data.writeBigUInt64LE(0xffffffffffffffffn, 4);
    data[20] = addresses.length;  // every address older than the last extension: all usable
    addresses.forEach((a, i) => a.toBuffer().copy(data, 56 + 32 * i));
    svm.setAccount(key, { lamports: 10_000_000, data, owner: web3.AddressLookupTableProgram.programId, executable: false });
    return new web3.AddressLookupTableAccount({ key, state: { deactivationSlot: 0xffffffffffffffffn, lastExtendedSlot: 0, lastExtendedSlotStartIndex: addresses.length, authority: undefined, addresses } });
  }

  // The user's wrapped SOL account, created, filled and closed again within the
  // transaction, as aggregators pay SOL into pools.
  function throughWrappedSol(user, pool, inAmount) {
    const wsol = new PublicKey(WSOL);
    const userWsol = spl.getAssociatedTokenAddressSync(wsol, user, true);
    const poolWsol = spl.getAssociatedTokenAddressSync(wsol, pool, true);
    state.known.add(userWsol.toBase58());
    return [
      spl.createAssociatedTokenAccountIdempotentInstruction(user, userWsol, user, wsol),
      SystemProgram.transfer({ fromPubkey: user, toPubkey: userWsol, lamports: BigInt(inAmount) }),
      spl.createSyncNativeInstruction(userWsol),
      spl.createAssociatedTokenAccountIdempotentInstruction(user, poolWsol, pool, wsol),
      spl.createTransferInstruction(userWsol, poolWsol, user, BigInt(inAmount)),
      spl.createCloseAccountInstruction(userWsol, user, user),
    ];
  }

  // Whether a swap from `inputMint` sells the pool's token back for SOL.
  function sellsToPool(inputMint) { return !!knobs.pool && inputMint === knobs.pool.outputMint.toBase58(); }

  function outFor(amount, inputMint) {
    const p = knobs.pool;
    if (!p) return 1000n;
    if (sellsToPool(inputMint)) return (BigInt(amount) * BigInt(p.rateDen)) / BigInt(p.rateNum);
    return (BigInt(amount) * BigInt(p.rateNum)) / BigInt(p.rateDen);
  }

  // A v0 transaction: the user pays SOL to the pool, the pool pays tokens to the
  // user's associated account; or, selling the pool's token, the user's
  // associated account pays tokens to the pool and the pool pays SOL. The
  // pool signs its slot; the user's slot stays empty.
  function swapTransaction(user, inAmount, outAmount, inputMint) {
    const p = knobs.pool;
    if (!p) throw new Error('no pool set up');
    const mint = p.outputMint;
    const poolAta = spl.getAssociatedTokenAddressSync(mint, p.keypair.publicKey, true, p.program);
    const userAta = spl.getAssociatedTokenAddressSync(mint, user, true, p.program);
    const c = knobs.craft;
    const extra = crafted(user);
    const delivered = c.deliver !== undefined ? BigInt(c.deliver) : BigInt(outAmount);
    // `payLess`: the pool is paid that much less than the amount (the rest leaves another way).
    const paid = BigInt(inAmount) - BigInt(c.payLess || 0);
    const pay = c.viaWrappedSol ? throughWrappedSol(user, p.keypair.publicKey, inAmount)
      : [SystemProgram.transfer({ fromPubkey: user, toPubkey: p.keypair.publicKey, lamports: paid })];
    const instructions = sellsToPool(inputMint) ? [
      ...extra.before,
      spl.createTransferInstruction(userAta, poolAta, user, BigInt(inAmount), [], p.program),
      SystemProgram.transfer({ fromPubkey: p.keypair.publicKey, toPubkey: user, lamports: delivered }),
      ...extra.after,
    ] : [
      ...extra.before,
      ...pay,
      spl.createAssociatedTokenAccountIdempotentInstruction(user, userAta, user, mint, p.program),
      spl.createTransferInstruction(poolAta, userAta, p.keypair.publicKey, delivered, [], p.program),
      ...(knobs.takesMore > 0n ? [SystemProgram.transfer({ fromPubkey: user, toPubkey: p.keypair.publicKey, lamports: knobs.takesMore })] : []),
      ...extra.after,
    ];
    // The pool may make itself the fee payer: the user then signs the second slot.
    const payerKey = c.poolPays ? p.keypair.publicKey : user;
    const tables = c.lookupTable ? [lookupTable([poolAta, userAta, ...(c.account ? [new PublicKey(c.account)] : [])])] : [];
    const message = new TransactionMessage({ payerKey, recentBlockhash: extra.blockhash || svm.latestBlockhash(), instructions }).compileToV0Message(tables);
    const tx = new VersionedTransaction(message);
    tx.sign([p.keypair, ...extra.signers]);
    state.known.add(userAta.toBase58());
    return Buffer.from(tx.serialize()).toString('base64');
  }

  function jupiterQuote(q) {
    const out = outFor(q.amount, q.inputMint);
    const min = out - (out * BigInt(q.slippageBps || 0)) / 10000n;
    return {
      inputMint: q.inputMint, inAmount: String(q.amount), outputMint: q.outputMint, outAmount: out.toString(),
      otherAmountThreshold: min.toString(), swapMode: 'ExactIn', slippageBps: Number(q.slippageBps || 0), platformFee: null,
      priceImpactPct: '0.0012', routePlan: [
        { swapInfo: { ammKey: '5BUwFW4nRbftYTDMbgxykoFWqWHPzahFSNAaaaJtVKsq', label: 'Whirlpool', inputMint: q.inputMint, outputMint: q.outputMint, inAmount: String(q.amount), outAmount: out.toString(), feeAmount: '12', feeMint: q.inputMint }, percent: 100 },
      ],
      contextSlot: state.slot, timeTaken: 0.004,
    };
  }

  function raydiumQuote(q) {
    const out = outFor(q.amount, q.inputMint);
    const bps = Math.round(Number(q.slippage) * 100);
    const min = out - (out * BigInt(bps)) / 10000n;
    return { id: 'f1b3c0de-0000-4000-8000-000000000001', success: true, version: 'V1', data: { swapType: 'BaseIn', inputMint: q.inputMint, inputAmount: String(q.amount), outputMint: q.outputMint, outputAmount: out.toString(), minOutputAmount: min.toString(), otherAmountThreshold: min.toString(), slippageBps: bps, priceImpact: '0.05', priceImpactPct: 0.05, referrerAmount: '0', routePlan: [] } };
  }

  function override(kind, platform, res, sendJson) {
    const o = knobs[kind][platform];
    if (!o) return false;
    sendJson(res, o.status || 200, o.body);
    return true;
  }

  function handle(route, method, url, body, res, sendJson) {
    const path = url.pathname;
    const query = Object.fromEntries(url.searchParams);
    try {
      if (route === 'price' && path === '/price/api/v3/simple/price') return sendJson(res, knobs.price.status, knobs.price.body);
      if (route === 'tokens' && path === '/tokens/tokens') return sendJson(res, knobs.tokens.status, knobs.tokens.body);
      if (route === 'jupiter' || route === 'jupiter-keyed') {
        if (path.endsWith('/quote') && method === 'GET') {
          if (override('quote', 'jupiter', res, sendJson)) return;
          return sendJson(res, 200, jupiterQuote(query));
        }
        if (path.endsWith('/swap') && method === 'POST') {
          if (override('swap', 'jupiter', res, sendJson)) return;
          const q = body.quoteResponse;
          return sendJson(res, 200, { swapTransaction: swapTransaction(new PublicKey(body.userPublicKey), q.inAmount, q.outAmount, q.inputMint), lastValidBlockHeight: state.slot + 150, prioritizationFeeLamports: 0 });
        }
      }
      if (route === 'raydium') {
        if (path === '/raydium/compute/swap-base-in' && method === 'GET') {
          if (override('quote', 'raydium', res, sendJson)) return;
          return sendJson(res, 200, raydiumQuote(query));
        }
        if (path === '/raydium/transaction/swap-base-in' && method === 'POST') {
          if (override('swap', 'raydium', res, sendJson)) return;
          const tx = swapTransaction(new PublicKey(body.wallet), body.amount, outFor(body.amount, body.inputMint), body.inputMint);
          return sendJson(res, 200, { id: 'f1b3c0de-0000-4000-8000-000000000002', version: 'V1', success: true, data: { transaction: tx } });
        }
      }
    } catch (e) {
      return sendJson(res, 500, { error: String(e.message || e) });
    }
    return sendJson(res, 404, { error: 'not found' });
  }

  const control = {
    setPrice({ status, body }) { knobs.price = { status: status || 200, body }; return {}; },
    setTokenList({ status, body }) { knobs.tokens = { status: status || 200, body: body === undefined ? DEFAULT_TOKEN_LIST : body }; return {}; },
    setQuote({ platform, reply }) { knobs.quote[platform] = reply || null; return {}; },
    setSwap({ platform, reply }) { knobs.swap[platform] = reply || null; return {}; },
    // Swap transactions that take `lamports` more from the user than quoted (0: honest ones).
    swapTakesMore({ lamports }) { knobs.takesMore = BigInt(lamports || 0); return {}; },
    // What hand-made swap transactions do besides the swap ({} for honest ones):
    // grant: approve | approveChecked | setOwner | setCloseAuthority | assign |
    //   mintAuthority | nonceAuthority | newAccount | closeToOther, on `account` (or `mint`), with
    //   `amount`, `decimals`, `program`, `programId`, `lamports`, `owner` and
    //   `closeAuthority` ('other' or 'self') as each needs;
    //   disguisedMultisig | frozenAccount | lockedStake | delegateTakes;
    // priority: {units (none: the runtime's default), microLamports};
    // deliver: the output actually paid; payLess: lamports the pool is paid
    // less; wrapInto: lamports into the wallet's own wrapped SOL account;
    // tip: lamports to the other party; nonce: 'durable' (built on the
    // service's own durable nonce, advancing it first) or 'advance' (the
    // advance alone, on the latest blockhash);
    // poolPays: the pool is the fee payer; viaWrappedSol: the input goes
    // through the user's wrapped SOL account; lookupTable: the token accounts
    // are named through an address lookup table.
    swapCraft(craft) {
      const { op, ...rest } = craft;
      knobs.craft = rest;
      knobs.lastAccount = null;
      // The other party pays its own signatures' accounts.
      if (['frozenAccount', 'delegateTakes'].includes(rest.grant)) svm.airdrop(attacker.publicKey, 1_000_000_000n);
      knobs.nonceAccount = rest.nonce ? serviceNonce().toBase58() : null;
      if (rest.grant === 'frozenAccount' && !knobs.attackerMint) {
        // A mint whose mint and freeze authority is the other party.
        const mint = Keypair.generate().publicKey;
        const d = Buffer.alloc(82);
        d.writeUInt32LE(1, 0); attacker.publicKey.toBuffer().copy(d, 4);
        d[45] = 1;
        d.writeUInt32LE(1, 46); attacker.publicKey.toBuffer().copy(d, 50);
        svm.setAccount(mint, { lamports: 1_461_600, data: d, owner: spl.TOKEN_PROGRAM_ID, executable: false });
        state.known.add(mint.toBase58());
        knobs.attackerMint = mint.toBase58();
      }
      return { attacker: attacker.publicKey.toBase58(), attackerMint: knobs.attackerMint || null, nonce: knobs.nonceAccount };
    },
    // The other party made a delegate of `account` for `amount`, as an earlier
    // approval of the wallet's would have left it.
    plantDelegate({ account, amount }) {
      const key = new PublicKey(account);
      const a = svm.getAccount(key);
      const d = Buffer.from(a.data);
      d.writeUInt32LE(1, 72); attacker.publicKey.toBuffer().copy(d, 76);
      d.writeBigUInt64LE(BigInt(amount), 121);
      svm.setAccount(key, { lamports: a.lamports, data: d, owner: a.owner, executable: false });
      return { attacker: attacker.publicKey.toBase58() };
    },
    // The last pool set up, and its mint.
    lastPool() { return { pool: knobs.pool.keypair.publicKey.toBase58(), mint: knobs.pool.outputMint.toBase58() }; },
    // The account the last hand-made swap created.
    craftedAccount() { return { account: knobs.lastAccount }; },
    // The other party moves `amount` of `mint` from `account` to its own
    // associated account, signing as delegate; or closes `account` to itself.
    attackerTakes({ account, mint, amount, close }) {
      svm.airdrop(attacker.publicKey, 1_000_000_000n);
      const from = new PublicKey(account);
      const held = svm.getAccount(from);
      if (!held || held.lamports === 0n || held.lamports === 0) return { ok: false, err: 'no such account' };
      const program = held.owner;
      const ixs = [];
      if (close) {
        ixs.push(spl.createCloseAccountInstruction(from, attacker.publicKey, attacker.publicKey, [], program));
      } else {
        const m = new PublicKey(mint);
        const to = spl.getAssociatedTokenAddressSync(m, attacker.publicKey, true, program);
        ixs.push(spl.createAssociatedTokenAccountIdempotentInstruction(attacker.publicKey, to, attacker.publicKey, m, program));
        ixs.push(spl.createTransferInstruction(from, to, attacker.publicKey, BigInt(amount), [], program));
      }
      const tx = new web3.Transaction().add(...ixs);
      tx.recentBlockhash = svm.latestBlockhash();
      tx.feePayer = attacker.publicKey;
      tx.sign(attacker);
      const r = svm.sendTransaction(tx);
      if (r.constructor.name === 'FailedTransactionMetadata') return { ok: false, err: r.toString().slice(0, 200) };
      return { ok: true };
    },
    accountOwner({ address }) { const a = svm.getAccount(new PublicKey(address)); return { owner: a ? a.owner.toBase58() : null }; },
    // A pool that sells `liquidity` raw units of a fresh mint at rateNum/rateDen per lamport.
    swapPool({ decimals, program, liquidity, rateNum, rateDen }) {
      const mint = createMint(decimals, program);
      const keypair = Keypair.generate();
      svm.airdrop(keypair.publicKey, 10_000_000n);
      state.known.add(keypair.publicKey.toBase58());
      mintTo(mint, keypair.publicKey, liquidity);
      knobs.pool = { keypair, outputMint: mint, program: svm.getAccount(mint).owner, rateNum: rateNum || 1, rateDen: rateDen || 1000 };
      return { mint: mint.toBase58(), pool: keypair.publicKey.toBase58() };
    },
  };
  let createMint = null;
  return { handle, control, bind(fns) { createMint = fns.createMint; } };
}

module.exports = { create, DEFAULT_TOKEN_LIST };
