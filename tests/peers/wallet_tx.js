// Builds the wallet's transactions with @solana/web3.js and @solana/spl-token.
// stdin: {"cases":[{kind:"sol"|"token"|"close", secret(hex), blockhash, ...}]};
// stdout: ["<base64 transaction>", ...].
const fs = require('fs');
const web3 = require('@solana/web3.js');
const spl = require('@solana/spl-token');
const { PublicKey } = web3;
const input = JSON.parse(fs.readFileSync(0, 'utf8'));
function v0(c) {
  const payer = web3.Keypair.fromSeed(Buffer.from(c.secret, 'hex'));
  const other = web3.Keypair.fromSeed(Buffer.from(c.other_secret, 'hex'));
  const to = new PublicKey(c.to);
  const table = new web3.AddressLookupTableAccount({
    key: new PublicKey(c.table),
    state: { deactivationSlot: BigInt('18446744073709551615'), lastExtendedSlot: 0, lastExtendedSlotStartIndex: 0,
             authority: undefined, addresses: [to, new PublicKey(c.extra)] },
  });
  const message = new web3.TransactionMessage({
    payerKey: payer.publicKey,
    recentBlockhash: c.blockhash,
    instructions: [
      web3.SystemProgram.transfer({ fromPubkey: payer.publicKey, toPubkey: to, lamports: 5n }),
      web3.SystemProgram.transfer({ fromPubkey: other.publicKey, toPubkey: new PublicKey(c.extra), lamports: 7n }),
    ],
  }).compileToV0Message([table]);
  const tx = new web3.VersionedTransaction(message);
  tx.sign([payer, other]);
  return Buffer.from(tx.serialize()).toString('base64');
}

const out = input.cases.map((c) => {
  if (c.kind === 'v0') return v0(c);
  const payer = web3.Keypair.fromSeed(Buffer.from(c.secret, 'hex'));
  const tx = new web3.Transaction({ feePayer: payer.publicKey, recentBlockhash: c.blockhash });
  if (c.kind === 'sol') {
    tx.add(web3.SystemProgram.transfer({ fromPubkey: payer.publicKey, toPubkey: new PublicKey(c.to), lamports: BigInt(c.lamports) }));
  } else if (c.kind === 'token') {
    const program = new PublicKey(c.program);
    const mint = new PublicKey(c.mint);
    const to = new PublicKey(c.to);
    const source = spl.getAssociatedTokenAddressSync(mint, payer.publicKey, true, program);
    const dest = spl.getAssociatedTokenAddressSync(mint, to, true, program);
    if (c.create) tx.add(spl.createAssociatedTokenAccountInstruction(payer.publicKey, dest, to, mint, program));
    tx.add(spl.createTransferCheckedInstruction(source, mint, dest, payer.publicKey, BigInt(c.amount), c.decimals, [], program));
  } else if (c.kind === 'close') {
    tx.add(spl.createCloseAccountInstruction(new PublicKey(c.account), new PublicKey(c.destination), payer.publicKey, [], new PublicKey(c.program)));
  }
  tx.sign(payer);
  return tx.serialize().toString('base64');
});
process.stdout.write(JSON.stringify(out));
