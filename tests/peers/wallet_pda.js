// stdin: {"ata":[{owner,mint,program}], "pda":[{seeds:[hex...], program}]}; stdout:
// {"ata":[address...], "pda":[{address,bump}|null]} from @solana/spl-token and
// @solana/web3.js.
const fs = require('fs');
const { PublicKey } = require('@solana/web3.js');
const { getAssociatedTokenAddressSync } = require('@solana/spl-token');
const input = JSON.parse(fs.readFileSync(0, 'utf8'));
const ata = (input.ata || []).map((a) =>
  getAssociatedTokenAddressSync(new PublicKey(a.mint), new PublicKey(a.owner), true, new PublicKey(a.program)).toBase58());
const pda = (input.pda || []).map((p) => {
  try {
    const [address, bump] = PublicKey.findProgramAddressSync(p.seeds.map((s) => Buffer.from(s, 'hex')), new PublicKey(p.program));
    return { address: address.toBase58(), bump };
  } catch (e) {
    return null;
  }
});
const on_curve = (input.on_curve || []).map((hex) => PublicKey.isOnCurve(Buffer.from(hex, 'hex')));
process.stdout.write(JSON.stringify({ ata, pda, on_curve }));
