/*
 * Builds the Solana instructions the wallet sends and holds the program addresses they target.
 * Each address is parsed once from its base58 constant into a function-local static, and a
 * malformed constant aborts on first use through pubkey_from_constant. Each builder fills an
 * Instruction with the program id, the account list and the data. Account entries are written as
 * {key, signer, writable}, in the order the program reads them. Numbers in the data are
 * little-endian. create_associated_token_account derives the new account's address with
 * associated_token_address instead of taking it as an argument.
 */
#include "wallet/solana_instructions.hpp"

#include "wallet/pda.hpp"

namespace vorn_wallet {
namespace {

// Least significant byte first, so 1000 appends E8 03 00 00 00 00 00 00.
void append_u64_le(ByteVec& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

const Pubkey& system_program_id() {
  static const Pubkey id{};  // all zero bytes
  return id;
}
const Pubkey& token_program_id() {
  static const Pubkey id = pubkey_from_constant("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA");
  return id;
}
const Pubkey& token_2022_program_id() {
  static const Pubkey id = pubkey_from_constant("TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb");
  return id;
}
const Pubkey& associated_token_program_id() {
  static const Pubkey id = pubkey_from_constant("ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL");
  return id;
}
const Pubkey& token_metadata_program_id() {
  static const Pubkey id = pubkey_from_constant("metaqbxxUerdq28cj1RbAWkYQm3ybzjb6a8bt518x1s");
  return id;
}
const Pubkey& sysvar_rent_id() {
  static const Pubkey id = pubkey_from_constant("SysvarRent111111111111111111111111111111111");
  return id;
}

Instruction system_transfer(const Pubkey& from, const Pubkey& to, std::uint64_t lamports) {
  Instruction ix;
  ix.program_id = system_program_id();
  // The from account both signs and is written (debited); the to account is only written.
  ix.accounts = {{from, true, true}, {to, false, true}};
  // A four-byte little-endian tag followed by the 8-byte amount gives 12 bytes of data.
  ix.data = {2, 0, 0, 0};
  append_u64_le(ix.data, lamports);
  return ix;
}

Instruction token_transfer_checked(const Pubkey& token_program, const Pubkey& source, const Pubkey& mint,
                                   const Pubkey& destination, const Pubkey& owner, std::uint64_t amount,
                                   std::uint8_t decimals) {
  Instruction ix;
  ix.program_id = token_program;
  ix.accounts = {{source, false, true}, {mint, false, false}, {destination, false, true}, {owner, true, false}};
  // One tag byte, the 8-byte amount, then the decimals byte, for 10 bytes in all.
  ix.data = {12};
  append_u64_le(ix.data, amount);
  ix.data.push_back(decimals);
  return ix;
}

Instruction token_close_account(const Pubkey& token_program, const Pubkey& account, const Pubkey& destination,
                                const Pubkey& owner) {
  Instruction ix;
  ix.program_id = token_program;
  ix.accounts = {{account, false, true}, {destination, false, true}, {owner, true, false}};
  // The close instruction carries only its tag byte; the amount involved comes from the account
  // itself.
  ix.data = {9};
  return ix;
}

Instruction create_associated_token_account(const Pubkey& payer, const Pubkey& wallet, const Pubkey& mint,
                                            const Pubkey& token_program) {
  Instruction ix;
  ix.program_id = associated_token_program_id();
  ix.accounts = {
      {payer, true, true},
      {associated_token_address(wallet, mint, token_program), false, true},
      {wallet, false, false},
      {mint, false, false},
      {system_program_id(), false, false},
      {token_program, false, false},
  };
  // The data stays empty, which selects the plain Create form.
  return ix;
}

}  // namespace vorn_wallet
