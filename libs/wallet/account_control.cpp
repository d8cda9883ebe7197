#include "wallet/account_control.hpp"

#include "wallet/solana_instructions.hpp"
#include "wallet/token_mint.hpp"

namespace vorn_wallet {

namespace {

const Pubkey& stake_program_id() {
  static const Pubkey id = pubkey_from_constant("Stake11111111111111111111111111111111111111");
  return id;
}

// A durable nonce account: version and state (1 = initialized), then its authority.
constexpr std::size_t kNonceAccountLen = 80;
constexpr std::size_t kNonceAuthorityAt = 8;
// A stake account: its state (1 initialized, 2 staked), the rent reserve, then
// the staker and the withdrawer.
constexpr std::size_t kStakeStakerAt = 12;
constexpr std::size_t kStakeWithdrawerAt = 44;

std::uint32_t read_u32(const ByteVec& d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

Pubkey key_at(const ByteVec& d, std::size_t at) {
  Pubkey key;
  std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(at), 32, key.bytes.begin());
  return key;
}

std::string who(const std::optional<Pubkey>& key) { return key ? key->to_base58() : std::string("nobody"); }

// An authority field the wallet held before, read by `field`; a text when the
// transaction leaves it to anyone else.
template <typename Field>
std::optional<std::string> authority_moved(const Pubkey& wallet, const std::optional<AccountInfo>& before,
                                           const std::optional<AccountInfo>& after, Field field,
                                           const std::string& what) {
  if (!before) return std::nullopt;
  const std::optional<Pubkey> was = field(*before);
  if (was != wallet || !after) return std::nullopt;
  const std::optional<Pubkey> is = field(*after);
  if (is == wallet) return std::nullopt;
  return "hand " + what + " to " + who(is);
}

std::optional<Pubkey> nonce_authority(const AccountInfo& a) {
  if (a.owner != system_program_id() || a.data.size() != kNonceAccountLen || read_u32(a.data, 4) != 1)
    return std::nullopt;
  return key_at(a.data, kNonceAuthorityAt);
}

std::optional<Pubkey> stake_authority(const AccountInfo& a, std::size_t at) {
  if (a.owner != stake_program_id() || a.data.size() < at + 32) return std::nullopt;
  const std::uint32_t state = read_u32(a.data, 0);
  if (state != 1 && state != 2) return std::nullopt;
  return key_at(a.data, at);
}

// A token account the wallet owns after the transaction: what it gained
// beyond what it already had.
std::optional<std::string> token_account_granted(const Pubkey& wallet, const std::string& shown,
                                                 const std::optional<TokenAccountFields>& was,
                                                 const TokenAccountFields& is) {
  const bool was_wallets = was && was->owner == wallet;
  const std::string account = "the wallet's token account " + shown + " (mint " + is.mint.to_base58() + ")";
  if (was_wallets && is.owner != wallet) return "hand " + account + " to " + is.owner.to_base58();
  if (is.owner != wallet) return std::nullopt;
  // What the account already allowed before the transaction is not its doing.
  const bool kept_delegate = was_wallets && was->delegate == is.delegate && is.delegated_amount <= was->delegated_amount;
  if (is.delegate && !kept_delegate)
    return "make " + is.delegate->to_base58() + " a delegate of " + account + " for " +
           std::to_string(is.delegated_amount) + " base units";
  const bool kept_closer = was_wallets && was->close_authority == is.close_authority;
  if (is.close_authority && *is.close_authority != wallet && !kept_closer)
    return "give " + is.close_authority->to_base58() + " the close authority of " + account;
  return std::nullopt;
}

}  // namespace

bool lamports_held_by_wallet(const Pubkey& wallet, const Pubkey& address, const AccountInfo& account) {
  if (address == wallet) return true;
  if (auto t = read_token_account(account))
    return t->owner == wallet && !t->delegate && (!t->close_authority || *t->close_authority == wallet);
  return nonce_authority(account) == wallet || stake_authority(account, kStakeWithdrawerAt) == wallet;
}

std::optional<std::string> control_granted(const Pubkey& wallet, const Pubkey& address,
                                           const std::optional<AccountInfo>& before,
                                           const std::optional<AccountInfo>& after) {
  if (address == wallet) {
    // Emptied, it is still the wallet's: what left it is counted elsewhere.
    if (!after) return std::nullopt;
    if (after->owner != system_program_id())
      return "assign the wallet's own account to program " + after->owner.to_base58();
    if (!after->data.empty() && (!before || before->data.empty()))
      return "give the wallet's own account " + std::to_string(after->data.size()) +
             " bytes of data, so that it could no longer pay fees";
    return std::nullopt;
  }
  const std::string shown = address.to_base58();
  if (after) {
    if (auto is = read_token_account(*after)) {
      std::optional<TokenAccountFields> was;
      if (before) was = read_token_account(*before);
      return token_account_granted(wallet, shown, was, *is);
    }
  }
  auto mint_field = [](bool mint_authority) {
    return [mint_authority](const AccountInfo& a) -> std::optional<Pubkey> {
      auto m = read_mint_authorities(a);
      if (!m) return std::nullopt;
      return mint_authority ? m->mint_authority : m->freeze_authority;
    };
  };
  if (auto moved = authority_moved(wallet, before, after, mint_field(true), "the mint authority of mint " + shown))
    return moved;
  if (auto moved = authority_moved(wallet, before, after, mint_field(false), "the freeze authority of mint " + shown))
    return moved;
  if (auto moved = authority_moved(wallet, before, after, nonce_authority, "the wallet's nonce account " + shown))
    return moved;
  auto staker = [](const AccountInfo& a) { return stake_authority(a, kStakeStakerAt); };
  auto withdrawer = [](const AccountInfo& a) { return stake_authority(a, kStakeWithdrawerAt); };
  if (auto moved = authority_moved(wallet, before, after, staker, "the stake authority of stake account " + shown))
    return moved;
  return authority_moved(wallet, before, after, withdrawer, "the withdraw authority of stake account " + shown);
}

}  // namespace vorn_wallet
