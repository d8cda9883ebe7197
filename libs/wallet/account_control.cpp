/*
 * Decides, from raw account state, what a transaction hands to parties other than the wallet, and
 * which accounts the wallet owns or alone controls. Nonce and stake accounts are parsed here by
 * owner, exact length and fixed offsets; token accounts and mints go through read_token_account
 * and read_mint_authorities. control_granted compares the before and after states: first the
 * wallet's own address, then a token account after the transaction, then each authority field in
 * turn through authority_moved. It returns the first finding. owned_by_wallet, alone_controlled
 * and shared_control judge a single state, and only_an_earlier_delegate compares two.
 */
#include "wallet/account_control.hpp"

#include <algorithm>

#include "wallet/solana_instructions.hpp"
#include "wallet/token_mint.hpp"

namespace vorn_wallet {

namespace {

// Built once, on the first call, from the program's address text.
const Pubkey& stake_program_id() {
  static const Pubkey id = pubkey_from_constant("Stake11111111111111111111111111111111111111");
  return id;
}

// A durable nonce account: version and state (1 = initialized), then its authority.
constexpr std::size_t kNonceAccountLen = 80;
// A nonce account holds a u32 version at 0 and a u32 state at 4, which must be 1; its authority
// follows at 8.
constexpr std::size_t kNonceAuthorityAt = 8;
// A stake account, 200 bytes: its state (1 initialized, 2 staked), the rent
// reserve, the staker and the withdrawer, then the lockup: a time, an epoch and
// its custodian.
constexpr std::size_t kStakeAccountLen = 200;
// The staker follows the 4-byte state and an 8-byte rent reserve. Each authority is 32 bytes, so
// the withdrawer starts at 44 and the lockup at 76; the lockup's time and epoch fill bytes 76 to
// 91, before the custodian at 92.
constexpr std::size_t kStakeStakerAt = 12;
constexpr std::size_t kStakeWithdrawerAt = 44;
constexpr std::size_t kStakeLockupTimeAt = 76;
constexpr std::size_t kStakeCustodianAt = 92;
constexpr std::uint32_t kStakeInitialized = 1;
constexpr std::uint32_t kStakeDelegated = 2;

// Little-endian, with no bounds check. Callers in this file check the data's exact length before
// this and key_at read it.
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
  // An account that did not exist before held no authority, and one gone after hands none on. If
  // the account exists after but `field` no longer reads a key, `is` is none and the text says
  // "nobody".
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

// Only states 1 and 2 count; any other state, length or owner is not treated as a stake account
// here.
bool is_stake_account(const AccountInfo& a) {
  if (a.owner != stake_program_id() || a.data.size() != kStakeAccountLen) return false;
  const std::uint32_t state = read_u32(a.data, 0);
  return state == kStakeInitialized || state == kStakeDelegated;
}

std::optional<Pubkey> stake_authority(const AccountInfo& a, std::size_t at) {
  if (!is_stake_account(a)) return std::nullopt;
  return key_at(a.data, at);
}

// A lockup binds the withdrawer unless its custodian signs. Any lockup whose
// custodian is another party counts as in force: the chain's clock is not
// asked, so one that has lapsed is taken as binding still.
bool locked_by_another(const Pubkey& wallet, const AccountInfo& a) {
  // Any nonzero byte in the lockup's time or epoch counts as a lockup being set.
  const bool any = std::any_of(a.data.begin() + kStakeLockupTimeAt, a.data.begin() + kStakeCustodianAt,
                               [](std::uint8_t b) { return b != 0; });
  return any && key_at(a.data, kStakeCustodianAt) != wallet;
}

// A token account the wallet owns after the transaction: what it gained
// beyond what it already had.
std::optional<std::string> token_account_granted(const Pubkey& wallet, const std::string& shown,
                                                 const std::optional<TokenAccountFields>& was,
                                                 const TokenAccountFields& is) {
  // `was_wallets` holds only when the account was already a token account that the wallet owned.
  const bool was_wallets = was && was->owner == wallet;
  const std::string account = "the wallet's token account " + shown + " (mint " + is.mint.to_base58() + ")";
  // Ownership leaving the wallet is reported before anything else about the account.
  if (was_wallets && is.owner != wallet) return "hand " + account + " to " + is.owner.to_base58();
  if (is.owner != wallet) return std::nullopt;
  if (is.frozen && !(was_wallets && was->frozen)) return "leave " + account + " frozen";
  // What the account already allowed before the transaction is not its doing.
  const bool kept_delegate = was_wallets && was->delegate == is.delegate && is.delegated_amount <= was->delegated_amount;
  if (is.delegate && !kept_delegate)
    return "make " + is.delegate->to_base58() + " a delegate of " + account + " for " +
           std::to_string(is.delegated_amount) + " base units";
  const bool kept_closer = was_wallets && was->close_authority == is.close_authority;
  // A close authority that is the wallet itself is never reported.
  if (is.close_authority && *is.close_authority != wallet && !kept_closer)
    return "give " + is.close_authority->to_base58() + " the close authority of " + account;
  return std::nullopt;
}

}  // namespace

// Checked in order: the address itself, a token account's owner, then the nonce authority or the
// stake withdrawer. A none from either reader never equals the wallet.
bool owned_by_wallet(const Pubkey& wallet, const Pubkey& address, const AccountInfo& account) {
  if (address == wallet) return true;
  if (auto t = read_token_account(account)) return t->owner == wallet;
  return nonce_authority(account) == wallet || stake_authority(account, kStakeWithdrawerAt) == wallet;
}

std::optional<std::string> shared_control(const Pubkey& wallet, const TokenAccountFields& t) {
  // The first reason found wins: frozen first, then any delegate whatever its allowance, then a
  // close authority other than the wallet.
  if (t.frozen) return std::string("frozen");
  if (t.delegate) return "open to its delegate " + t.delegate->to_base58();
  if (t.close_authority && *t.close_authority != wallet)
    return "closable by " + t.close_authority->to_base58();
  return std::nullopt;
}

bool alone_controlled(const Pubkey& wallet, const Pubkey& address, const AccountInfo& account) {
  if (address == wallet) return true;
  if (auto t = read_token_account(account)) return t->owner == wallet && !shared_control(wallet, *t);
  if (nonce_authority(account) == wallet) return true;
  // Only state 1, initialized but not delegated, qualifies, so a delegated stake account is never
  // alone controlled.
  if (!is_stake_account(account) || read_u32(account.data, 0) != kStakeInitialized) return false;
  return key_at(account.data, kStakeStakerAt) == wallet && key_at(account.data, kStakeWithdrawerAt) == wallet &&
         !locked_by_another(wallet, account);
}

std::optional<std::string> control_granted(const Pubkey& wallet, const Pubkey& address,
                                           const std::optional<AccountInfo>& before,
                                           const std::optional<AccountInfo>& after) {
  if (address == wallet) {
    // Emptied, it is still the wallet's: what left it is counted elsewhere.
    if (!after) return std::nullopt;
    if (after->owner != system_program_id())
      return "assign the wallet's own account to program " + after->owner.to_base58();
    // Data counts as new when the account had none before or did not exist before.
    if (!after->data.empty() && (!before || before->data.empty()))
      return "give the wallet's own account " + std::to_string(after->data.size()) +
             " bytes of data, so that it could no longer pay fees";
    return std::nullopt;
  }
  const std::string shown = address.to_base58();
  // A token account after the transaction is judged by token_account_granted alone, and the mint,
  // nonce and stake checks are skipped.
  if (after) {
    if (auto is = read_token_account(*after)) {
      std::optional<TokenAccountFields> was;
      if (before) was = read_token_account(*before);
      return token_account_granted(wallet, shown, was, *is);
    }
  }
  // Builds the `field` reader for authority_moved: true reads the mint authority and false the
  // freeze authority. An account that is not a mint reads none.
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

bool only_an_earlier_delegate(const Pubkey& wallet, const std::optional<AccountInfo>& before,
                              const AccountInfo& after) {
  if (!before) return false;
  auto was = read_token_account(*before);
  auto is = read_token_account(after);
  // Both states must be token accounts the wallet owns, with a delegate after, and nothing but
  // that delegate may share control.
  if (!was || !is || was->owner != wallet || is->owner != wallet || !is->delegate) return false;
  if (is->frozen || (is->close_authority && *is->close_authority != wallet)) return false;
  // The delegate must be the same, the allowance and balance must not rise, and the mint must
  // match. For example, 100 tokens before and 80 after qualifies, but 100 then 120 does not.
  return was->delegate == is->delegate && is->delegated_amount <= was->delegated_amount && is->amount <= was->amount &&
         was->mint == is->mint;
}

}  // namespace vorn_wallet
