#include "wallet/swap_check.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "codec/bytes.hpp"
#include "json/value.hpp"
#include "wallet/account_control.hpp"
#include "wallet/rpc_amounts.hpp"
#include "wallet/solana_instructions.hpp"
#include "wallet/token_list.hpp"

namespace vorn_wallet {

namespace {

using vorn_json::Value;
using u128 = unsigned __int128;

constexpr std::uint64_t kLamportsPerSignature = 5'000;
constexpr std::uint64_t kDefaultUnitsPerInstruction = 200'000;
constexpr std::uint64_t kMaxComputeUnits = 1'400'000;
constexpr std::uint8_t kSetComputeUnitLimit = 2;
constexpr std::uint8_t kSetComputeUnitPrice = 3;
// An address lookup table's addresses follow its 56-byte header.
constexpr std::size_t kLookupTableHeader = 56;

const Pubkey& compute_budget_program() {
  static const Pubkey id = pubkey_from_constant("ComputeBudget111111111111111111111111111111");
  return id;
}

std::uint64_t read_le(std::span<const std::uint8_t> d, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = width; i-- > 0;) v = (v << 8) | d[at + i];
  return v;
}

std::string units_text(u128 units) {
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(units % 10)));
    units /= 10;
  } while (units != 0);
  return out;
}

// SOL without trailing zeros ("0.50001").
std::string sol_text(u128 lamports) {
  std::string text = token_raw_to_ui(static_cast<std::uint64_t>(std::min<u128>(lamports, UINT64_MAX)), 9);
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Every account the transaction names that it may write: its static keys and
// the writable entries of its lookup tables.
std::expected<std::vector<Pubkey>, WalletError> touched_accounts(const SolanaRpc& rpc, const VersionedMessage& m) {
  std::vector<Pubkey> keys = m.static_account_keys;
  for (const auto& lookup : m.address_table_lookups) {
    auto table = rpc.get_account(lookup.account_key);
    if (!table) return std::unexpected(WalletError::rpc("cannot read lookup table " + lookup.account_key.to_base58() +
                                                        ": " + table.error()));
    for (std::uint8_t index : lookup.writable_indexes) {
      const std::size_t at = kLookupTableHeader + std::size_t{index} * 32;
      if (at + 32 > table->data.size())
        return std::unexpected(WalletError::rpc("lookup table " + lookup.account_key.to_base58() + " has no entry " +
                                                std::to_string(index)));
      Pubkey key;
      std::copy_n(table->data.begin() + static_cast<std::ptrdiff_t>(at), 32, key.bytes.begin());
      keys.push_back(key);
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// An account as a simulation or getMultipleAccounts gives it; none for null.
std::expected<std::optional<AccountInfo>, WalletError> account_of(const Value& v) {
  if (v.is_null()) return std::optional<AccountInfo>();
  const Value* owner = v.is_object() ? v.find("owner") : nullptr;
  const Value* lamports = v.is_object() ? v.find("lamports") : nullptr;
  const Value* data = v.is_object() ? v.find("data") : nullptr;
  if (!owner || !owner->is_string() || !lamports || lamports->kind() != vorn_json::Kind::UInt || !data)
    return std::unexpected(WalletError::rpc("invalid account in reply"));
  auto key = parse_pubkey(owner->as_string());
  auto bytes = decode_account_data(*data);
  if (!key || !bytes) return std::unexpected(WalletError::rpc("invalid account in reply"));
  return std::optional<AccountInfo>(AccountInfo{*key, lamports->as_uint(), std::move(*bytes)});
}

std::expected<std::vector<std::optional<AccountInfo>>, WalletError> accounts_of(const Value* list, std::size_t n) {
  if (!list || !list->is_array() || list->items().size() != n)
    return std::unexpected(WalletError::rpc("invalid account list in reply"));
  std::vector<std::optional<AccountInfo>> out;
  for (const Value& v : list->items()) {
    auto account = account_of(v);
    if (!account) return std::unexpected(std::move(account.error()));
    out.push_back(std::move(*account));
  }
  return out;
}

Value address_list(const std::vector<Pubkey>& keys) {
  std::vector<Value> out;
  for (const auto& k : keys) out.emplace_back(k.to_base58());
  return Value::array(std::move(out));
}

// What the wallet holds among some accounts: SOL (in the accounts whose
// lamports it alone may move, wrapped SOL included) and raw units per other
// mint in the token accounts it owns.
struct Holdings {
  u128 sol = 0;
  std::map<std::string, u128> tokens;
};

Holdings holdings(const std::vector<Pubkey>& keys, const std::vector<std::optional<AccountInfo>>& accounts,
                  const Pubkey& wallet) {
  Holdings h;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!accounts[i] || !lamports_held_by_wallet(wallet, keys[i], *accounts[i])) continue;
    const AccountInfo& a = *accounts[i];
    h.sol += a.lamports;
    auto fields = read_token_account(a);
    if (!fields) continue;
    const std::string mint = fields->mint.to_base58();
    if (mint != swap::kWrappedSolMint) h.tokens[mint] += fields->amount;
  }
  return h;
}

WalletError refused(std::string what) { return WalletError::rpc("the swap's transaction " + std::move(what)); }

WalletError refusal(std::string what) { return refused("would take " + std::move(what)); }

// The fee payer must be the wallet, and the wallet one of the signers.
std::optional<WalletError> signer_fault(const VersionedMessage& m, const Pubkey& wallet) {
  if (m.static_account_keys.empty()) return refused("names no accounts");
  if (m.static_account_keys[0] != wallet)
    return refused("makes " + m.static_account_keys[0].to_base58() + " its fee payer, not the wallet");
  if (m.header.num_required_signatures == 0) return refused("asks for no signature of the wallet");
  return std::nullopt;
}

}  // namespace

std::uint64_t message_priority_fee_lamports(const VersionedMessage& message) {
  std::optional<std::uint64_t> limit;
  std::uint64_t micro_lamports_per_unit = 0;
  std::uint64_t other_instructions = 0;
  for (const auto& ix : message.instructions) {
    const bool budget = ix.program_id_index < message.static_account_keys.size() &&
                        message.static_account_keys[ix.program_id_index] == compute_budget_program();
    if (!budget) {
      ++other_instructions;
      continue;
    }
    if (ix.data.size() >= 5 && ix.data[0] == kSetComputeUnitLimit) limit = read_le(ix.data, 1, 4);
    if (ix.data.size() >= 9 && ix.data[0] == kSetComputeUnitPrice) micro_lamports_per_unit = read_le(ix.data, 1, 8);
  }
  const u128 units = std::min<u128>(limit.value_or(kDefaultUnitsPerInstruction * other_instructions), kMaxComputeUnits);
  const u128 priority = (units * micro_lamports_per_unit + 999'999) / 1'000'000;
  return static_cast<std::uint64_t>(std::min<u128>(priority, UINT64_MAX));
}

std::uint64_t message_fee_lamports(const VersionedMessage& message) {
  const u128 fee = u128{kLamportsPerSignature} * message.header.num_required_signatures +
                   message_priority_fee_lamports(message);
  return static_cast<std::uint64_t>(std::min<u128>(fee, UINT64_MAX));
}

std::expected<SwapCosts, WalletError> check_swap_transaction(const SolanaRpc& rpc, const VersionedTransaction& tx,
                                                             const SwapAllowance& allowed) {
  if (auto fault = signer_fault(tx.message, allowed.wallet)) return std::unexpected(std::move(*fault));
  auto keys = touched_accounts(rpc, tx.message);
  if (!keys) return std::unexpected(std::move(keys.error()));

  Value encoding = Value::object();
  encoding.set("encoding", "base64");
  auto before = rpc.call("getMultipleAccounts", Value::array({address_list(*keys), encoding}));
  if (!before) return std::unexpected(WalletError::rpc("cannot read the wallet's accounts: " + before.error()));
  auto pre = accounts_of(before->is_object() ? before->find("value") : nullptr, keys->size());
  if (!pre) return std::unexpected(std::move(pre.error()));

  // Unsigned: the wallet signs only what passed.
  Value asked = Value::object();
  asked.set("encoding", "base64");
  asked.set("addresses", address_list(*keys));
  Value config = Value::object();
  config.set("encoding", "base64");
  config.set("sigVerify", false);
  config.set("commitment", std::string(commitment_text(rpc.commitment())));
  config.set("accounts", std::move(asked));
  const std::string encoded = vorn_codec::base64_encode(serialize_versioned_transaction(tx));
  auto sim = rpc.call("simulateTransaction", Value::array({encoded, std::move(config)}));
  if (!sim) return std::unexpected(WalletError::rpc("Simulation RPC error: " + sim.error()));
  const Value* value = sim->is_object() ? sim->find("value") : nullptr;
  if (!value || !value->is_object()) return std::unexpected(WalletError::rpc("Simulation RPC error: invalid reply"));
  if (const Value* err = value->find("err"); err && !err->is_null())
    return std::unexpected(WalletError::rpc("Transaction simulation failed: " + transaction_error_text(*err)));
  auto post = accounts_of(value->find("accounts"), keys->size());
  if (!post) return std::unexpected(std::move(post.error()));

  for (std::size_t i = 0; i < keys->size(); ++i) {
    if (auto granted = control_granted(allowed.wallet, (*keys)[i], (*pre)[i], (*post)[i]))
      return std::unexpected(refused("would " + *granted));
  }

  const Holdings was = holdings(*keys, *pre, allowed.wallet);
  const Holdings is = holdings(*keys, *post, allowed.wallet);
  const bool from_sol = allowed.input_mint == swap::kWrappedSolMint;
  const u128 fee = message_fee_lamports(tx.message);
  const u128 sol_allowed = fee + (from_sol ? allowed.input_amount : 0);
  const u128 sol_taken = was.sol > is.sol ? was.sol - is.sol : 0;
  if (sol_taken > sol_allowed)
    return std::unexpected(refusal(sol_text(sol_taken) + " SOL from the wallet; the request allows " +
                                   sol_text(sol_allowed) + " SOL with the network fee"));
  for (const auto& [mint, held] : was.tokens) {
    auto after = is.tokens.find(mint);
    const u128 now = after == is.tokens.end() ? 0 : after->second;
    const u128 taken = held > now ? held - now : 0;
    if (taken == 0) continue;
    if (mint != allowed.input_mint)
      return std::unexpected(refusal(units_text(taken) + " base units of " + mint +
                                     " from the wallet, a token the swap does not sell"));
    if (taken > allowed.input_amount)
      return std::unexpected(refusal(units_text(taken) + " base units of " + mint + " from the wallet; the request allows " +
                                     units_text(allowed.input_amount)));
  }
  // What the wallet receives: the output token, or for SOL what it gained
  // besides the fee it paid.
  u128 delivered = 0;
  if (allowed.output_mint == swap::kWrappedSolMint) {
    if (is.sol + fee > was.sol) delivered = is.sol + fee - was.sol;
  } else {
    auto before = was.tokens.find(allowed.output_mint);
    auto after = is.tokens.find(allowed.output_mint);
    const u128 had = before == was.tokens.end() ? 0 : before->second;
    const u128 has = after == is.tokens.end() ? 0 : after->second;
    if (has > had) delivered = has - had;
  }
  if (delivered < allowed.min_output)
    return std::unexpected(refused("would deliver " + units_text(delivered) + " base units of " + allowed.output_mint +
                                   " to the wallet; the quote promised at least " + units_text(allowed.min_output) +
                                   " (" + allowed.promised + ")"));
  return SwapCosts{message_priority_fee_lamports(tx.message)};
}

}  // namespace vorn_wallet
