// Executes vorn's signed transactions on LiteSVM banks. Each scenario gets a fresh
// bank with a funded payer, a 6-decimal mint whose payer token account holds
// 1,000,000 units, an empty token account of a second mint (for closing) and,
// when asked, an empty token account of the recipient.
// stdin: {payer, recipient, mint, empty_mint, program, scenarios:[{recipient_account, txs:[base64...]}]}
// stdout: [{results:[{ok, err, logs}], balances:{...}}, ...]
const fs = require('fs');
const { LiteSVM, FailedTransactionMetadata } = require('litesvm');
const { PublicKey, Transaction } = require('@solana/web3.js');
const spl = require('@solana/spl-token');

const input = JSON.parse(fs.readFileSync(0, 'utf8'));
const payer = new PublicKey(input.payer);
const recipient = new PublicKey(input.recipient);
const program = new PublicKey(input.program);
const mint = new PublicKey(input.mint);
const emptyMint = new PublicKey(input.empty_mint);

function runScenario(scenario) {
  const svm = new LiteSVM().withBlockhashCheck(false);
  svm.airdrop(payer, 10_000_000_000n);
  const setMint = (address) => {
    const data = Buffer.alloc(spl.MINT_SIZE);
    spl.MintLayout.encode({ mintAuthorityOption: 1, mintAuthority: payer, supply: 1_000_000_000n, decimals: 6,
                            isInitialized: true, freezeAuthorityOption: 0, freezeAuthority: PublicKey.default }, data);
    svm.setAccount(address, { lamports: 1_461_600, data, owner: program, executable: false });
  };
  const setTokenAccount = (tokenMint, owner, amount) => {
    const address = spl.getAssociatedTokenAddressSync(tokenMint, owner, true, program);
    const data = Buffer.alloc(spl.ACCOUNT_SIZE);
    spl.AccountLayout.encode({ mint: tokenMint, owner, amount, delegateOption: 0, delegate: PublicKey.default, state: 1,
                               isNativeOption: 0, isNative: 0n, delegatedAmount: 0n, closeAuthorityOption: 0,
                               closeAuthority: PublicKey.default }, data);
    svm.setAccount(address, { lamports: 2_039_280, data, owner: program, executable: false });
    return address;
  };
  const tokenAmount = (address) => {
    const acc = svm.getAccount(address);
    if (!acc || acc.data.length < spl.ACCOUNT_SIZE) return null;
    return spl.AccountLayout.decode(Buffer.from(acc.data).subarray(0, spl.ACCOUNT_SIZE)).amount.toString();
  };

  setMint(mint);
  setMint(emptyMint);
  const payerAta = setTokenAccount(mint, payer, 1_000_000n);
  const emptyAta = setTokenAccount(emptyMint, payer, 0n);
  const recipientAta = scenario.recipient_account
    ? setTokenAccount(mint, recipient, 0n)
    : spl.getAssociatedTokenAddressSync(mint, recipient, true, program);

  const results = scenario.txs.map((b64) => {
    const r = svm.sendTransaction(Transaction.from(Buffer.from(b64, 'base64')));
    if (r instanceof FailedTransactionMetadata) return { ok: false, err: r.toString(), logs: r.meta().logs() };
    return { ok: true, err: null, logs: r.logs() };
  });
  return {
    results,
    balances: {
      recipient: (svm.getBalance(recipient) ?? 0n).toString(),
      payer_tokens: tokenAmount(payerAta),
      recipient_tokens: tokenAmount(recipientAta),
      empty_account_exists: (svm.getBalance(emptyAta) ?? 0n) > 0n,
      payer_ata: payerAta.toBase58(),
      empty_ata: emptyAta.toBase58(),
    },
  };
}

const out = input.scenarios.map(runScenario);
fs.writeSync(1, JSON.stringify(out));
// litesvm 0.8's native bank aborts from a background thread a short while after
// the associated token program has run; everything is written by now, so leave at
// once without the runtime's teardown. Scenarios that create accounts go last.
process.reallyExit(0);
