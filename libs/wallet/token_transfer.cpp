// Token transfers (creating the recipient's associated account when needed) and
// closing token accounts.
#include <vector>

#include "wallet/pda.hpp"
#include "wallet/rpc.hpp"
#include "wallet/solana_instructions.hpp"

namespace vorn_wallet {

std::expected<std::string, WalletError> SolanaRpc::send_spl_token(const Keypair& from, std::string_view to,
                                                                  std::string_view mint, std::uint64_t amount,
                                                                  std::uint8_t decimals) const {
  auto recipient = parse_pubkey(to);
  if (!recipient) return std::unexpected(WalletError::rpc("Invalid recipient address: " + recipient.error()));
  auto mint_key = parse_pubkey(mint);
  if (!mint_key) return std::unexpected(WalletError::rpc("Invalid mint address: " + mint_key.error()));

  const Pubkey sender = from.pubkey();
  const Pubkey token_program = detect_program_owner(*mint_key).value_or(token_program_id());
  const Pubkey source = associated_token_address(sender, *mint_key, token_program);
  const Pubkey destination = associated_token_address(*recipient, *mint_key, token_program);

  std::vector<Instruction> instructions;
  if (auto existing = get_account(destination)) {
    if (existing->owner != token_program_id() && existing->owner != token_2022_program_id()) {
      return std::unexpected(
          WalletError::rpc("Recipient ATA exists but is not a token account: " + destination.to_base58()));
    }
  } else {
    instructions.push_back(create_associated_token_account(sender, *recipient, *mint_key, token_program));
  }
  instructions.push_back(
      token_transfer_checked(token_program, source, *mint_key, destination, sender, amount, decimals));
  return sign_and_send(instructions, from);
}

std::expected<std::string, WalletError> SolanaRpc::close_token_account(const Keypair& owner,
                                                                       std::string_view token_account,
                                                                       std::string_view destination) const {
  auto account = parse_pubkey(token_account);
  if (!account) return std::unexpected(WalletError::rpc("Invalid token account address: " + account.error()));
  auto dest = parse_pubkey(destination);
  if (!dest) return std::unexpected(WalletError::rpc("Invalid recipient address: " + dest.error()));

  const Pubkey token_program = detect_program_owner(*account).value_or(token_program_id());
  const Instruction close = token_close_account(token_program, *account, *dest, owner.pubkey());
  return sign_and_send(std::span(&close, 1), owner);
}

}  // namespace vorn_wallet
