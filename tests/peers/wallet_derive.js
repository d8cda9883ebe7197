// Reads {"phrases":[...], "accounts":[...]} on stdin; prints, per phrase, the
// seed and the addresses of the four derivation schemes, made with @scure/bip39,
// ed25519-hd-key, micro-ed25519-hdkey and @solana/web3.js.
const fs = require('fs');
(async () => {
  const { mnemonicToSeedSync } = await import('@scure/bip39');
  const hd = await import('ed25519-hd-key');
  const derivePath = hd.derivePath || hd.default.derivePath;
  const micro = await import('micro-ed25519-hdkey');
  const HDKey = micro.HDKey || micro.default.HDKey;
  const { Keypair } = require('@solana/web3.js');
  const input = JSON.parse(fs.readFileSync(0, 'utf8'));
  const addr = (secret) => Keypair.fromSeed(Uint8Array.from(secret)).publicKey.toBase58();
  const out = input.phrases.map((phrase) => {
    const seed = Buffer.from(mnemonicToSeedSync(phrase));
    const hex = seed.toString('hex');
    const master = HDKey.fromMasterSeed(hex);
    const r = { seed_hex: hex, cli: addr(seed.subarray(0, 32)), bip44: [], legacy: [], ledger: [], bip44_micro: [] };
    for (const n of input.accounts) {
      r.bip44.push(addr(derivePath(`m/44'/501'/${n}'/0'`, hex).key));
      r.legacy.push(addr(derivePath(`m/44'/501'/${n}'`, hex).key));
      r.ledger.push(addr(derivePath(`m/44'/501'/${n}'/0'/0'`, hex).key));
      r.bip44_micro.push(addr(master.derive(`m/44'/501'/${n}'/0'`).privateKey));
    }
    return r;
  });
  process.stdout.write(JSON.stringify(out));
})().catch((e) => { console.error(e); process.exit(1); });
