// Prints the English BIP-39 word list of @scure/bip39, one word per line.
// Used to make libs/wallet/bip39_english.txt and to check the embedded copy.
(async () => {
  const { wordlist } = await import('@scure/bip39/wordlists/english.js');
  process.stdout.write(wordlist.join('\n') + '\n');
})();
