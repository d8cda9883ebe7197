#include "wallet/swap_check.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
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
// Units the runtime reserves for an instruction when no limit is set.
constexpr std::uint64_t kDefaultUnitsPerInstruction = 200'000;
constexpr std::uint64_t kBuiltinUnitsPerInstruction = 3'000;
constexpr std::uint64_t kMaxComputeUnits = 1'400'000;
constexpr std::uint8_t kSetComputeUnitLimit = 2;
constexpr std::uint8_t kSetComputeUnitPrice = 3;
// An address lookup table's addresses follow its 56-byte header.
constexpr std::size_t kLookupTableHeader = 56;

const Pubkey& compute_budget_program() {
  static const Pubkey id = pubkey_from_constant("ComputeBudget111111111111111111111111111111");
  return id;
}

// Programs the runtime runs natively, reserving 3,000 units an instruction.
// Built-ins it has moved or may move to on-chain programs (stake, config,
// lookup tables) count as on-chain ones: counting more is the safe side.
bool builtin_program(const Pubkey& program) {
  static const std::array<Pubkey, 7> builtins = {
      system_program_id(),
      compute_budget_program(),
      pubkey_from_constant("Vote111111111111111111111111111111111111111"),
      pubkey_from_constant("BPFLoader1111111111111111111111111111111111"),
      pubkey_from_constant("BPFLoader2111111111111111111111111111111111"),
      pubkey_from_constant("BPFLoaderUpgradeab1e11111111111111111111111"),
      pubkey_from_constant("LoaderV411111111111111111111111111111111111"),
  };
  return std::find(builtins.begin(), builtins.end(), program) != builtins.end();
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

// Every account the transaction names that it may write: its writable static
// keys and the writable entries of its lookup tables. What it only reads stays
// as it is.
std::expected<std::vector<Pubkey>, WalletError> touched_accounts(const SolanaRpc& rpc, const VersionedMessage& m) {
  std::vector<Pubkey> keys;
  const std::size_t n = m.static_account_keys.size();
  const std::size_t signed_count = m.header.num_required_signatures;
  for (std::size_t i = 0; i < n; ++i) {
    const bool writable = i < signed_count ? i + m.header.num_readonly_signed_accounts < signed_count
                                           : i + m.header.num_readonly_unsigned_accounts < n;
    if (writable) keys.push_back(m.static_account_keys[i]);
  }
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

// What the wallet holds among some accounts: SOL (wrapped SOL included) and
// raw units per other mint, in the accounts `counts` takes as its.
struct Holdings {
  u128 sol = 0;
  std::map<std::string, u128> tokens;
};

template <typename Counts>
Holdings holdings(const std::vector<Pubkey>& keys, const std::vector<std::optional<AccountInfo>>& accounts,
                  Counts counts) {
  Holdings h;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!accounts[i] || !counts(i)) continue;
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

// A token account of the wallet that the transaction leaves to another party
// as well (a delegate it had, a close authority, a freeze): what goes into it
// is not the wallet's alone. A delegate it already had, over an account the
// transaction puts nothing into, reaches no more than before.
std::optional<WalletError> left_shared(const Pubkey& wallet, const std::vector<Pubkey>& keys,
                                       const std::vector<std::optional<AccountInfo>>& pre,
                                       const std::vector<std::optional<AccountInfo>>& post) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!post[i]) continue;
    auto t = read_token_account(*post[i]);
    if (!t || t->owner != wallet) continue;
    if (only_an_earlier_delegate(wallet, pre[i], *post[i])) continue;
    if (auto why = shared_control(wallet, *t))
      return refused("would leave the wallet's token account " + keys[i].to_base58() + " (mint " +
                     t->mint.to_base58() + ") " + *why);
  }
  return std::nullopt;
}

// What a swap costs the human besides its amount and base fee, named.
std::string besides_text(u128 priority, u128 besides) {
  std::string parts;
  if (priority > 0) parts = "a priority fee of " + sol_text(priority) + " SOL";
  if (besides > priority) {
    if (!parts.empty()) parts += " and ";
    parts += sol_text(besides - priority) + " SOL to accounts the wallet does not alone control";
  }
  return parts;
}

// The fee payer must be the wallet, and the wallet one of the signers.
std::optional<WalletError> signer_fault(const VersionedMessage& m, const Pubkey& wallet) {
  if (m.static_account_keys.empty()) return refused("names no accounts");
  if (m.static_account_keys[0] != wallet)
    return refused("makes " + m.static_account_keys[0].to_base58() + " its fee payer, not the wallet");
  if (m.header.num_required_signatures == 0) return refused("asks for no signature of the wallet");
  return std::nullopt;
}

constexpr std::uint32_t kAdvanceNonceAccount = 4;  // the system program's instruction

// The nonce account an instruction of the message advances (the first
// account it names), in words; none when no instruction advances a nonce.
std::optional<std::string> advanced_nonce(const VersionedMessage& m) {
  for (const auto& ix : m.instructions) {
    // The runtime runs no program named through a lookup table.
    if (ix.program_id_index >= m.static_account_keys.size()) continue;
    if (m.static_account_keys[ix.program_id_index] != system_program_id()) continue;
    if (ix.data.size() < 4 || read_le(ix.data, 0, 4) != kAdvanceNonceAccount) continue;
    if (!ix.accounts.empty() && ix.accounts[0] < m.static_account_keys.size())
      return "the durable nonce account " + m.static_account_keys[ix.accounts[0]].to_base58();
    return std::string("a durable nonce account");
  }
  return std::nullopt;
}

// Only what expires with a recent blockhash is signed: one built on a durable
// nonce can land at any time, long after the bound it was counted for (and
// the send settled as never landed) has passed.
std::optional<WalletError> time_fault(const SolanaRpc& rpc, const VersionedMessage& m) {
  constexpr std::string_view unbounded = "is not bounded in time: ";
  if (auto nonce = advanced_nonce(m)) return refused(std::string(unbounded) + "it advances " + *nonce);
  auto recent = rpc.recent_blockhash(m.recent_blockhash);
  if (!recent) return WalletError::rpc("cannot read whether the swap's blockhash is a recent one: " + recent.error());
  if (!recent->recent) return refused(std::string(unbounded) + not_recent_blockhash_text(m.recent_blockhash));
  return std::nullopt;
}

// The wallet's accounts as one reading of the node: the slot it read them
// at, and each account (none where it does not exist).
struct StateReading {
  std::uint64_t slot = 0;
  std::vector<std::optional<AccountInfo>> accounts;
};

std::optional<std::uint64_t> context_slot(const Value& reply) {
  const Value* context = reply.is_object() ? reply.find("context") : nullptr;
  const Value* slot = context && context->is_object() ? context->find("slot") : nullptr;
  if (!slot || slot->kind() != vorn_json::Kind::UInt) return std::nullopt;
  return slot->as_uint();
}

// Both readings at the client's commitment; none older than `min_slot`.
Value reading_config(const SolanaRpc& rpc, std::optional<std::uint64_t> min_slot) {
  Value config = Value::object();
  config.set("encoding", "base64");
  config.set("commitment", std::string(commitment_text(rpc.commitment())));
  if (min_slot) config.set("minContextSlot", *min_slot);
  return config;
}

std::expected<StateReading, WalletError> read_accounts(const SolanaRpc& rpc, const std::vector<Pubkey>& keys,
                                                       std::optional<std::uint64_t> min_slot) {
  auto reply = rpc.call("getMultipleAccounts", Value::array({address_list(keys), reading_config(rpc, min_slot)}));
  if (!reply) return std::unexpected(WalletError::rpc("cannot read the wallet's accounts: " + reply.error()));
  auto slot = context_slot(*reply);
  if (!slot) return std::unexpected(WalletError::rpc("cannot read the wallet's accounts: the reply names no slot"));
  if (min_slot && *slot < *min_slot)
    return std::unexpected(
        WalletError::rpc("cannot read the wallet's accounts: " + lagging_answer_text(*slot, *min_slot)));
  auto accounts = accounts_of(reply->is_object() ? reply->find("value") : nullptr, keys.size());
  if (!accounts) return std::unexpected(std::move(accounts.error()));
  return StateReading{*slot, std::move(*accounts)};
}

// The accounts as the unsigned transaction leaves them (the wallet signs only
// what passed), simulated on a state no older than `min_slot`.
std::expected<StateReading, WalletError> simulate(const SolanaRpc& rpc, const std::string& encoded_tx,
                                                  const std::vector<Pubkey>& keys, std::uint64_t min_slot) {
  Value asked = Value::object();
  asked.set("encoding", "base64");
  asked.set("addresses", address_list(keys));
  Value config = reading_config(rpc, min_slot);
  config.set("sigVerify", false);
  config.set("accounts", std::move(asked));
  auto sim = rpc.call("simulateTransaction", Value::array({encoded_tx, std::move(config)}));
  if (!sim) return std::unexpected(WalletError::rpc("Simulation RPC error: " + sim.error()));
  const Value* value = sim->is_object() ? sim->find("value") : nullptr;
  auto slot = context_slot(*sim);
  if (!value || !value->is_object() || !slot)
    return std::unexpected(WalletError::rpc("Simulation RPC error: invalid reply"));
  if (*slot < min_slot)
    return std::unexpected(WalletError::rpc("Simulation RPC error: " + lagging_answer_text(*slot, min_slot)));
  if (const Value* err = value->find("err"); err && !err->is_null())
    return std::unexpected(WalletError::rpc("Transaction simulation failed: " + transaction_error_text(*err)));
  auto accounts = accounts_of(value->find("accounts"), keys.size());
  if (!accounts) return std::unexpected(std::move(accounts.error()));
  return StateReading{*slot, std::move(*accounts)};
}

bool same_accounts(const std::vector<std::optional<AccountInfo>>& a, const std::vector<std::optional<AccountInfo>>& b) {
  auto same = [](const std::optional<AccountInfo>& x, const std::optional<AccountInfo>& y) {
    if (!x || !y) return !x && !y;
    return x->owner == y->owner && x->lamports == y->lamports && x->data == y->data;
  };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

// What the wallet had before, read at the state the simulation ran on.
struct StatesAtOneSlot {
  StateReading before;
  StateReading after;
};

// How often the accounts and the simulation are read when the node answered
// them from different states, or from before the slot asked.
constexpr int kStateReadings = kLaggingNodeReadings;

// A before state older than the simulation's misses what came in meanwhile
// (the swap may take funds the wallet just received, uncounted); a later one
// misses what went out. So the before state is the one at the slot the
// simulation ran at: a reading at that slot, or two readings around it that
// agree. Both at the client's commitment. Read again, then refused, when the
// node answers from different states.
std::expected<StatesAtOneSlot, WalletError> states_at_one_slot(const SolanaRpc& rpc, const VersionedTransaction& tx,
                                                              const std::vector<Pubkey>& keys) {
  const std::string encoded = vorn_codec::base64_encode(serialize_versioned_transaction(tx));
  std::optional<std::uint64_t> min_slot;
  std::uint64_t read_at = 0;
  std::uint64_t simulated_at = 0;
  std::optional<std::string> simulation_behind;  // why the last simulation was not at the slot asked
  for (int attempt = 0; attempt < kStateReadings; ++attempt) {
    // A node a slot behind has likely caught up a slot later.
    if (attempt > 0) rpc.wait_a_slot();
    simulation_behind.reset();
    auto before = read_accounts(rpc, keys, min_slot);
    if (!before) {
      if (!min_slot) return std::unexpected(std::move(before.error()));
      continue;  // not yet at the slot asked
    }
    read_at = before->slot;
    auto after = simulate(rpc, encoded, keys, before->slot);
    if (!after) {
      // A simulation backend behind the slot asked is asked again, as a
      // lagging reading is: load-balanced nodes answer so routinely.
      if (!is_behind_min_context_slot(after.error().text)) return std::unexpected(std::move(after.error()));
      simulation_behind = std::move(after.error().text);
      min_slot = before->slot;
      continue;
    }
    simulated_at = after->slot;
    min_slot = std::max(before->slot, after->slot);
    if (after->slot == before->slot) return StatesAtOneSlot{std::move(*before), std::move(*after)};
    if (after->slot < before->slot) continue;
    auto again = read_accounts(rpc, keys, after->slot);
    if (!again) continue;
    read_at = again->slot;
    if (again->slot == after->slot) return StatesAtOneSlot{std::move(*again), std::move(*after)};
    if (again->slot > after->slot && same_accounts(before->accounts, again->accounts))
      return StatesAtOneSlot{std::move(*before), std::move(*after)};
    min_slot = again->slot;
  }
  const std::string read =
      "could not be checked on one state of the chain: the node read the wallet's accounts at slot " +
      std::to_string(read_at);
  if (simulation_behind)
    return std::unexpected(
        refused(read + " and could not simulate the transaction at that slot: " + *simulation_behind));
  return std::unexpected(refused(read + " and simulated the transaction at slot " + std::to_string(simulated_at)));
}

}  // namespace

std::uint64_t message_priority_fee_lamports(const VersionedMessage& message) {
  std::optional<std::uint64_t> limit;
  std::uint64_t micro_lamports_per_unit = 0;
  u128 default_units = 0;
  for (const auto& ix : message.instructions) {
    // A program named through a lookup table is never a built-in.
    const bool named = ix.program_id_index < message.static_account_keys.size();
    const Pubkey* program = named ? &message.static_account_keys[ix.program_id_index] : nullptr;
    default_units += program && builtin_program(*program) ? kBuiltinUnitsPerInstruction : kDefaultUnitsPerInstruction;
    if (!program || *program != compute_budget_program()) continue;
    if (ix.data.size() >= 5 && ix.data[0] == kSetComputeUnitLimit) limit = read_le(ix.data, 1, 4);
    if (ix.data.size() >= 9 && ix.data[0] == kSetComputeUnitPrice) micro_lamports_per_unit = read_le(ix.data, 1, 8);
  }
  const u128 units = std::min<u128>(limit ? u128{*limit} : default_units, kMaxComputeUnits);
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
  if (auto fault = time_fault(rpc, tx.message)) return std::unexpected(std::move(*fault));
  auto keys = touched_accounts(rpc, tx.message);
  if (!keys) return std::unexpected(std::move(keys.error()));

  auto states = states_at_one_slot(rpc, tx, *keys);
  if (!states) return std::unexpected(std::move(states.error()));
  const std::vector<std::optional<AccountInfo>>& pre = states->before.accounts;
  const std::vector<std::optional<AccountInfo>>& post = states->after.accounts;

  const Pubkey& wallet = allowed.wallet;
  for (std::size_t i = 0; i < keys->size(); ++i) {
    if (auto granted = control_granted(wallet, (*keys)[i], pre[i], post[i]))
      return std::unexpected(refused("would " + *granted));
  }
  if (auto shared = left_shared(wallet, *keys, pre, post)) return std::unexpected(std::move(*shared));

  // Before: everything the wallet owned, whoever else it let act on it. After:
  // what it alone controls of what it owned, and of what is new only the
  // shapes an honest swap leaves (its token accounts for the swap's mints); the
  // wallet's lamports in anything else have left it.
  const std::set<std::string> swap_mints = {allowed.input_mint, allowed.output_mint,
                                            std::string(swap::kWrappedSolMint)};
  auto owned_before = [&](std::size_t i) { return owned_by_wallet(wallet, (*keys)[i], *pre[i]); };
  auto kept_after = [&](std::size_t i) {
    const Pubkey& address = (*keys)[i];
    if (!alone_controlled(wallet, address, *post[i]) && !only_an_earlier_delegate(wallet, pre[i], *post[i]))
      return false;
    if (address == wallet || (pre[i] && owned_by_wallet(wallet, address, *pre[i]))) return true;
    auto t = read_token_account(*post[i]);
    return t && swap_mints.contains(t->mint.to_base58());
  };
  const Holdings was = holdings(*keys, pre, owned_before);
  const Holdings is = holdings(*keys, post, kept_after);
  const bool from_sol = allowed.input_mint == swap::kWrappedSolMint;
  const u128 base_fee = u128{kLamportsPerSignature} * tx.message.header.num_required_signatures;
  const u128 priority = message_priority_fee_lamports(tx.message);
  const u128 input_sol = from_sol ? allowed.input_amount : 0;
  const u128 sol_taken = was.sol > is.sol ? was.sol - is.sol : 0;
  const u128 beyond = sol_taken > base_fee + input_sol ? sol_taken - base_fee - input_sol : 0;
  const u128 besides = std::max(beyond, priority);
  if (allowed.spare) {
    if (besides > *allowed.spare)
      return std::unexpected(refused("would cost " + sol_text(besides) + " SOL besides the amount and the network fee (" +
                                     besides_text(priority, besides) + "); a swap may cost at most " +
                                     sol_text(*allowed.spare) + " SOL more"));
  } else if (sol_taken > base_fee + priority + input_sol) {
    return std::unexpected(refusal(sol_text(sol_taken) + " SOL from the wallet; the request allows " +
                                   sol_text(base_fee + priority + input_sol) + " SOL with the network fee"));
  }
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
  // besides the fees it paid.
  u128 delivered = 0;
  if (allowed.output_mint == swap::kWrappedSolMint) {
    if (is.sol + base_fee + priority > was.sol) delivered = is.sol + base_fee + priority - was.sol;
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
  const auto clamp = [](u128 v) { return static_cast<std::uint64_t>(std::min<u128>(v, UINT64_MAX)); };
  return SwapCosts{clamp(priority), clamp(besides)};
}

}  // namespace vorn_wallet
