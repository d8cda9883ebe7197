// Program addresses and the instructions the wallet builds.
#pragma once

#include <cstdint>

#include "wallet/solana_tx.hpp"

namespace vorn_wallet {

const Pubkey& system_program_id();               // 11111111111111111111111111111111
const Pubkey& token_program_id();                // TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA
const Pubkey& token_2022_program_id();           // TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb
const Pubkey& associated_token_program_id();     // ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL
const Pubkey& token_metadata_program_id();       // metaqbxxUerdq28cj1RbAWkYQm3ybzjb6a8bt518x1s
const Pubkey& sysvar_rent_id();                  // SysvarRent111111111111111111111111111111111

// System Transfer: data = u32 LE 2, u64 LE lamports; accounts from (signer, writable), to (writable).
Instruction system_transfer(const Pubkey& from, const Pubkey& to, std::uint64_t lamports);

// Token TransferChecked (tag 12): source (w), mint, destination (w), owner (signer).
Instruction token_transfer_checked(const Pubkey& token_program, const Pubkey& source, const Pubkey& mint,
                                   const Pubkey& destination, const Pubkey& owner, std::uint64_t amount,
                                   std::uint8_t decimals);

// Token CloseAccount (tag 9): account (w), destination (w), owner (signer).
Instruction token_close_account(const Pubkey& token_program, const Pubkey& account,
                                const Pubkey& destination, const Pubkey& owner);

// Associated token account Create (the plain form, empty data): payer (signer, w),
// the new account (w), wallet, mint, system program, token program.
Instruction create_associated_token_account(const Pubkey& payer, const Pubkey& wallet, const Pubkey& mint,
                                            const Pubkey& token_program);

}  // namespace vorn_wallet
