// Listing a wallet's token holdings under both token programs.
#include "json/value.hpp"
#include "wallet/rpc.hpp"
#include "wallet/rpc_text.hpp"
#include "wallet/solana_instructions.hpp"
#include "wallet/token_mint.hpp"

namespace vorn_wallet {
namespace {

using vorn_json::Value;

// The base token-account layout size under either program; raw data shorter than this is never
// read as a holding.
constexpr std::size_t kTokenAccountLen = 165;
constexpr std::size_t kMintLen = 82;

// One holding as read from either reply form: the parsed JSON or the raw account bytes.
struct RawHolding {
  std::string mint;
  std::uint64_t amount = 0;
  std::uint8_t decimals = 0;
};

// Builds the value from the byte at at+7 down to the byte at at, so bytes 01 00 00 00 00 00 00 00
// give 1. The caller must ensure that eight bytes exist from at.
std::uint64_t read_u64_le(std::span<const std::uint8_t> d, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
  return v;
}

// The jsonParsed form: data.parsed.info with "mint" and "tokenAmount".
std::optional<RawHolding> read_parsed(const Value& data) {
  const Value* parsed = data.find("parsed");
  const Value* info = parsed && parsed->is_object() ? parsed->find("info") : nullptr;
  if (!info || !info->is_object()) return std::nullopt;
  const Value* mint = info->find("mint");
  const Value* token_amount = info->find("tokenAmount");
  const Value* amount = token_amount && token_amount->is_object() ? token_amount->find("amount") : nullptr;
  if (!mint || !mint->is_string() || !amount || !amount->is_string()) return std::nullopt;
  RawHolding h;
  h.mint = mint->as_string();
  // An amount text that does not parse as an unsigned 64-bit decimal becomes 0 instead of dropping
  // the holding.
  h.amount = parse_u64_decimal(amount->as_string()).value_or(0);
  const Value* decimals = token_amount->find("decimals");
  // Decimals are taken only from an unsigned integer and cut to its low byte; a missing or
  // differently typed value leaves 0.
  if (decimals && decimals->kind() == vorn_json::Kind::UInt) h.decimals = static_cast<std::uint8_t>(decimals->as_uint() & 0xFF);
  return h;
}

// Token-2022 marks an extended account's kind after the base layout: 2 is an
// account. Both programs read an account of a multisig's size as a multisig.
constexpr std::uint8_t kAccountTypeAccount = 2;
constexpr std::size_t kMultisigLen = 355;
// The account's state: 0 uninitialized, 1 initialized, 2 frozen.
constexpr std::size_t kStateAt = 108;
constexpr std::uint8_t kInitialized = 1;
constexpr std::uint8_t kFrozen = 2;

// Accepts exactly 165 bytes under either program. Under Token-2022 it also accepts a longer
// account whose byte 165 marks an account, but never one of the multisig's size. A 170-byte
// Token-2022 account with byte 165 equal to 2 passes; a 355-byte one never does.
bool token_account_size(const AccountInfo& account) {
  const auto& d = account.data;
  if (d.size() == kTokenAccountLen) return true;
  return account.owner == token_2022_program_id() && d.size() > kTokenAccountLen && d.size() != kMultisigLen &&
         d[kTokenAccountLen] == kAccountTypeAccount;
}

}  // namespace

// Only initialized or frozen accounts yield fields. The offsets follow from the fixed sizes: the
// delegate's 4-byte tag and key span bytes 72 to 107, the state sits at 108, and bytes 109 to 120
// are skipped before the delegated amount.
std::optional<TokenAccountFields> read_token_account(const AccountInfo& account) {
  if (account.owner != token_program_id() && account.owner != token_2022_program_id()) return std::nullopt;
  if (!token_account_size(account)) return std::nullopt;
  const auto& d = account.data;
  if (d[kStateAt] != kInitialized && d[kStateAt] != kFrozen) return std::nullopt;
  TokenAccountFields f;
  std::copy(d.begin(), d.begin() + 32, f.mint.bytes.begin());
  std::copy(d.begin() + 32, d.begin() + 64, f.owner.bytes.begin());
  f.amount = read_u64_le(d, 64);
  f.delegate = read_optional_key(d, 72);
  f.delegated_amount = read_u64_le(d, 121);
  f.close_authority = read_optional_key(d, 129);
  f.frozen = d[kStateAt] == kFrozen;
  return f;
}

std::expected<std::vector<TokenBalance>, WalletError> SolanaRpc::get_token_accounts(std::string_view owner) const {
  auto owner_key = parse_pubkey(owner);
  if (!owner_key) return std::unexpected(WalletError::rpc("Invalid wallet address: " + owner_key.error()));

  // Each program's accounts in reply order, SPL Token first; a failed query adds none.
  std::vector<Value> accounts;
  // One getTokenAccountsByOwner query per program, since the filter names a single program id.
  for (const Pubkey* program : {&token_program_id(), &token_2022_program_id()}) {
    Value filter = Value::object();
    filter.set("programId", program->to_base58());
    Value config = Value::object();
    config.set("encoding", "jsonParsed");
    config.set("commitment", std::string(commitment_text(commitment_)));
    auto r = call("getTokenAccountsByOwner", Value::array({owner_key->to_base58(), std::move(filter), std::move(config)}));
    // A failed or malformed reply is skipped without error, so the caller can get a partial or
    // empty list.
    if (!r || !r->is_object()) continue;
    const Value* list = r->find("value");
    if (!list || !list->is_array()) continue;
    for (const auto& a : list->items()) accounts.push_back(a);
  }

  std::vector<TokenBalance> out;
  for (const Value& entry : accounts) {
    const Value* pubkey = entry.is_object() ? entry.find("pubkey") : nullptr;
    const Value* account = entry.is_object() ? entry.find("account") : nullptr;
    const Value* data = account && account->is_object() ? account->find("data") : nullptr;
    // Entries without a text pubkey or any data are dropped.
    if (!pubkey || !pubkey->is_string() || !data) continue;

    std::optional<RawHolding> holding;
    // An object is the parsed form; any other data form is decoded as raw bytes and read at fixed
    // offsets.
    if (data->is_object()) {
      holding = read_parsed(*data);
    } else if (auto bytes = decode_account_data(*data); bytes && bytes->size() >= kTokenAccountLen) {
      // The raw path accepts only states 1 and 2, as read_token_account does. It costs one extra
      // account read per holding to find the mint's decimals.
      const std::uint8_t state = (*bytes)[108];
      if (state == 1 || state == 2) {
        Pubkey mint;
        std::copy_n(bytes->begin(), 32, mint.bytes.begin());
        RawHolding h{mint.to_base58(), read_u64_le(*bytes, 64), 0};
        // Decimals come from byte 44 of the mint account only when the account holds at least 82
        // bytes and byte 45 is 1; otherwise they stay 0.
        if (auto m = get_account(mint); m && m->data.size() >= kMintLen && m->data[45] == 1) h.decimals = m->data[44];
        holding = std::move(h);
      }
    }
    if (!holding) continue;

    // A well-known entry is used only when it has both a symbol and a name. Otherwise both are
    // cleared so that on-chain metadata replaces them together and never mixes with the table.
    auto [symbol, name] = lookup_well_known_token(holding->mint);
    if (!symbol || !name) {
      symbol.reset();
      name.reset();
      if (auto meta = get_token_metadata(holding->mint)) {
        symbol = meta->first;
        name = meta->second;
      }
    }
    out.push_back(make_token_balance(holding->mint, pubkey->as_string(), holding->amount, holding->decimals,
                                     std::move(symbol), std::move(name)));
  }
  return out;
}

// The first of the owner's accounts for this mint that reports decimals of 255 or less answers. A
// failed query, no account or no usable decimals all fall back to reading the mint, so a wallet
// without the token still gets an answer.
std::expected<std::uint8_t, WalletError> SolanaRpc::get_token_decimals(std::string_view owner,
                                                                       std::string_view mint) const {
  auto owner_key = parse_pubkey(owner);
  if (!owner_key) return std::unexpected(WalletError::rpc("Invalid wallet address: " + owner_key.error()));
  auto mint_key = parse_pubkey(mint);
  if (!mint_key) return std::unexpected(WalletError::rpc("Invalid mint address: " + mint_key.error()));

  Value filter = Value::object();
  filter.set("mint", mint_key->to_base58());
  Value config = Value::object();
  config.set("encoding", "jsonParsed");
  config.set("commitment", std::string(commitment_text(commitment_)));
  if (auto r = call("getTokenAccountsByOwner", Value::array({owner_key->to_base58(), std::move(filter), std::move(config)}))) {
    const Value* list = r->is_object() ? r->find("value") : nullptr;
    const std::size_t n = list && list->is_array() ? list->items().size() : 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Value& entry = list->items()[i];
      const Value* account = entry.is_object() ? entry.find("account") : nullptr;
      const Value* data = account && account->is_object() ? account->find("data") : nullptr;
      const Value* parsed = data && data->is_object() ? data->find("parsed") : nullptr;
      const Value* info = parsed && parsed->is_object() ? parsed->find("info") : nullptr;
      const Value* amount = info && info->is_object() ? info->find("tokenAmount") : nullptr;
      const Value* decimals = amount && amount->is_object() ? amount->find("decimals") : nullptr;
      if (decimals && decimals->kind() == vorn_json::Kind::UInt && decimals->as_uint() <= 255) {
        return static_cast<std::uint8_t>(decimals->as_uint());
      }
    }
  }
  return get_mint_decimals(mint_key->to_base58());
}

}  // namespace vorn_wallet
