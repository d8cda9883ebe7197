// The wallet benchmarks' work done by the npm peers, for the speed ratio:
// (a) one 24-word phrase into four derivation schemes x 20 accounts, the Solana CLI
// scheme with account 0 alone (61 addresses; per call and with the seed made once);
// (b) build, sign and serialise 10,000 SOL transfers.
// Prints milliseconds per run as JSON; the arguments `scan` and `transfers`
// pick one part (both when none is given).
(async () => {
  const { mnemonicToSeedSync, validateMnemonic } = await import('@scure/bip39');
  const { wordlist } = await import('@scure/bip39/wordlists/english.js');
  const hd = await import('ed25519-hd-key');
  const derivePath = hd.derivePath || hd.default.derivePath;
  const web3 = require('@solana/web3.js');
  const phrase = 'zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote';
  const schemes = [(n) => `m/44'/501'/${n}'/0'`, null, (n) => `m/44'/501'/${n}'`, (n) => `m/44'/501'/${n}'/0'/0'`];

  const scan = (shared) => {
    let seedHex = null;
    if (shared) {
      if (!validateMnemonic(phrase, wordlist)) throw new Error('bad phrase');
      seedHex = Buffer.from(mnemonicToSeedSync(phrase)).toString('hex');
    }
    let found = 0;
    for (const scheme of schemes) {
      for (let n = 0; n < 20; n++) {
        if (scheme === null && n > 0) continue;
        if (!shared && !validateMnemonic(phrase, wordlist)) throw new Error('bad phrase');
        const hex = shared ? seedHex : Buffer.from(mnemonicToSeedSync(phrase)).toString('hex');
        const key = scheme === null ? Buffer.from(hex, 'hex').subarray(0, 32) : derivePath(scheme(n), hex).key;
        web3.Keypair.fromSeed(Uint8Array.from(key)).publicKey.toBase58();
        found++;
      }
    }
    return found;
  };

  const transfers = () => {
    const payer = web3.Keypair.fromSeed(Uint8Array.from({ length: 32 }, (_, i) => i + 1));
    const recipients = Array.from({ length: 64 }, (_, i) => new web3.PublicKey(Buffer.alloc(32, i + 7)));
    const blockhash = new web3.PublicKey(Buffer.alloc(32, 9)).toBase58();
    let total = 0;
    for (let i = 0; i < 10000; i++) {
      const tx = new web3.Transaction({ feePayer: payer.publicKey, recentBlockhash: blockhash });
      tx.add(web3.SystemProgram.transfer({ fromPubkey: payer.publicKey, toPubkey: recipients[i % 64], lamports: i + 1 }));
      tx.sign(payer);
      total += tx.serialize().length;
    }
    return total;
  };

  const time = (f, runs) => {
    f();  // warm-up
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < runs; i++) f();
    return Number(process.hrtime.bigint() - t0) / 1e6 / runs;
  };
  const parts = process.argv.slice(2);
  const wanted = (part) => parts.length === 0 || parts.includes(part);
  const figures = {};
  if (wanted('scan')) {
    figures.import_scan_per_call_ms = time(() => scan(false), 3);
    figures.import_scan_shared_seed_ms = time(() => scan(true), 5);
  }
  if (wanted('transfers')) figures.build_sign_10k_transfers_ms = time(transfers, 1);
  process.stdout.write(JSON.stringify(figures) + '\n');
})().catch((e) => { console.error(e); process.exit(1); });
