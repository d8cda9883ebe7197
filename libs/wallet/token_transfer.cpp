// Token transfers (creating the recipient's associated account when needed) and
// closing token accounts.
#include <vector>

#include "wallet/pda.hpp"
#include "wallet/rpc.hpp"
#include "wallet/solana_instructions.hpp"
#include "wallet/token_mint.hpp"

namespace vorn_wallet {

namespace {

bool is_token_program(const Pubkey& program) {
  return program == token_program_id() || program == token_2022_program_id();
}

}  // namespace

// Checks run in this order: both addresses parse, the recipient is neither a token account nor
// off-curve, and the mint's program is chosen. An existing destination then returns at once with
// no rent; only a missing one needs the mint sized and its rent fetched.
std::expected<TokenSendPlan, WalletError> SolanaRpc::plan_token_send(const Pubkey& sender, std::string_view to,
                                                                     std::string_view mint) const {
  auto recipient = parse_pubkey(to);
  if (!recipient) return std::unexpected(WalletError::rpc("Invalid recipient address: " + recipient.error()));
  auto mint_key = parse_pubkey(mint);
  if (!mint_key) return std::unexpected(WalletError::rpc("Invalid mint address: " + mint_key.error()));
  // An associated account owned by a token account, or by an address off the
  // curve, can never be signed for: the tokens would be lost.
  const std::string shown = recipient->to_base58();
  // A recipient whose account cannot be read skips the token-account check.
  if (auto account = get_account(*recipient)) {
    if (auto fields = read_token_account(*account))
      return std::unexpected(WalletError::rpc("Recipient " + shown +
                                              " is a token account, not a wallet address; send to its owner " +
                                              fields->owner.to_base58() + " instead"));
  }
  // Program-derived addresses are off the curve, so this also rejects them.
  if (!is_on_curve(recipient->bytes))
    return std::unexpected(WalletError::rpc("Recipient " + shown +
                                            " is not a wallet address (it is off the ed25519 curve, so no key can "
                                            "sign for it); tokens sent there could never be moved"));

  TokenSendPlan plan;
  plan.sender = sender;
  plan.recipient = *recipient;
  plan.mint = *mint_key;
  // The mint names its program, and the size the recipient's account takes.
  auto mint_account = get_account(*mint_key);
  plan.token_program = token_program_id();
  // An unreadable mint, or one owned by another program, falls back to the token program; the read
  // error surfaces only if the destination must be created.
  if (mint_account && is_token_program(mint_account->owner)) plan.token_program = mint_account->owner;
  plan.source = associated_token_address(sender, *mint_key, plan.token_program);
  plan.destination = associated_token_address(*recipient, *mint_key, plan.token_program);
  // An existing destination owned by either token program needs no creation and no rent.
  if (auto existing = get_account(plan.destination)) {
    if (!is_token_program(existing->owner)) {
      return std::unexpected(
          WalletError::rpc("Recipient ATA exists but is not a token account: " + plan.destination.to_base58()));
    }
    return plan;
  }
  plan.creates_account = true;
  // Creating the account needs the mint's extensions to size it, so an unreadable mint fails here.
  if (!mint_account) return std::unexpected(WalletError::rpc("Failed to read mint account: " + mint_account.error()));
  auto size = associated_account_size(*mint_account);
  if (!size) return std::unexpected(WalletError::rpc("Cannot size a token account of mint " + plan.mint.to_base58() +
                                                     ": " + size.error()));
  // A token-program mint sizes the account at 165 bytes, and the rent minimum is asked for that
  // size.
  auto rent = get_rent_exemption_minimum(*size);
  if (!rent) return std::unexpected(std::move(rent.error()));
  plan.account_rent = *rent;
  return plan;
}

std::expected<std::string, WalletError> SolanaRpc::send_planned_token(const Keypair& from, const TokenSendPlan& plan,
                                                                      std::uint64_t amount,
                                                                      std::uint8_t decimals) const {
  auto signed_send = sign_planned_token(from, plan, amount, decimals);
  if (!signed_send) return std::unexpected(std::move(signed_send.error()));
  return send_signed(*signed_send);
}

std::expected<SignedSend, WalletError> SolanaRpc::sign_planned_token(const Keypair& from, const TokenSendPlan& plan,
                                                                     std::uint64_t amount,
                                                                     std::uint8_t decimals) const {
  std::vector<Instruction> instructions;
  // Only an account the plan pays for is created: a send planned without one
  // fails rather than paying rent nobody counted.
  if (plan.creates_account)
    instructions.push_back(create_associated_token_account(plan.sender, plan.recipient, plan.mint, plan.token_program));
  // The transfer follows the creation so the destination exists when it runs. The checked form
  // carries decimals, which the token program compares with the mint's.
  instructions.push_back(token_transfer_checked(plan.token_program, plan.source, plan.mint, plan.destination,
                                                plan.sender, amount, decimals));
  return simulate_then_sign(instructions, from);
}

std::expected<std::string, WalletError> SolanaRpc::send_spl_token(const Keypair& from, std::string_view to,
                                                                  std::string_view mint, std::uint64_t amount,
                                                                  std::uint8_t decimals) const {
  // The sender is the signing key's own address, so the planned source is the signer's associated
  // account.
  auto plan = plan_token_send(from.pubkey(), to, mint);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return send_planned_token(from, *plan, amount, decimals);
}

std::expected<std::string, WalletError> SolanaRpc::close_token_account(const Keypair& owner,
                                                                       std::string_view token_account,
                                                                       std::string_view destination) const {
  auto signed_send = sign_close_token_account(owner, token_account, destination);
  if (!signed_send) return std::unexpected(std::move(signed_send.error()));
  return send_signed(*signed_send);
}

std::expected<SignedSend, WalletError> SolanaRpc::sign_close_token_account(const Keypair& owner,
                                                                           std::string_view token_account,
                                                                           std::string_view destination) const {
  auto account = parse_pubkey(token_account);
  if (!account) return std::unexpected(WalletError::rpc("Invalid token account address: " + account.error()));
  auto dest = parse_pubkey(destination);
  if (!dest) return std::unexpected(WalletError::rpc("Invalid recipient address: " + dest.error()));

  // The close goes to the program that owns the account; if that owner cannot be found, the token
  // program is assumed.
  const Pubkey token_program = detect_program_owner(*account).value_or(token_program_id());
  const Instruction close = token_close_account(token_program, *account, *dest, owner.pubkey());
  return simulate_then_sign(std::span(&close, 1), owner);
}

}  // namespace vorn_wallet
