// Transaction history: the newest signatures of an address, each transaction
// fetched in parsed form and classified by its first recognised transfer.
#include "wallet/history.hpp"

#include "wallet/rpc.hpp"
#include "wallet/rpc_text.hpp"

namespace vorn_wallet {
namespace {

using vorn_json::Value;

// Null-tolerant: a null or non-object value yields null, so nested lookups such as
// member(member(...)) simply come back empty.
const Value* member(const Value* v, std::string_view key) { return v && v->is_object() ? v->find(key) : nullptr; }

const std::string* string_member(const Value* v, std::string_view key) {
  const Value* m = member(v, key);
  return m && m->is_string() ? &m->as_string() : nullptr;
}

// A native transfer counts only with string source and destination and an unsigned integer
// lamports field; otherwise nullopt lets the caller try the next instruction.
std::optional<TransferFacts> sol_transfer(const Value& parsed, std::string_view wallet) {
  const Value* info = member(&parsed, "info");
  const std::string* source = string_member(info, "source");
  const std::string* destination = string_member(info, "destination");
  const Value* lamports = member(info, "lamports");
  if (!source || !destination || !lamports || lamports->kind() != vorn_json::Kind::UInt) return std::nullopt;
  TransferFacts f;
  f.amount = lamports->as_uint();
  // Source is tested first, so a transfer from the wallet to itself counts as Sent.
  if (*source == wallet) {
    f.direction = TxDirection::Sent;
    f.counterparty = *destination;
  } else if (*destination == wallet) {
    f.direction = TxDirection::Received;
    f.counterparty = *source;
  } else {
    // When neither side is the wallet, the amount is still reported, but the counterparty is
    // empty.
    f.direction = TxDirection::Unknown;
    f.counterparty = "";
  }
  return f;
}

// The direction comes from the signing authority rather than from source, because token source and
// destination are token accounts and not the wallet's address.
std::optional<TransferFacts> token_transfer(const Value& parsed, bool checked, std::string_view wallet) {
  const Value* info = member(&parsed, "info");
  if (!info) return std::nullopt;
  const std::string* authority = string_member(info, "authority");
  const std::string* destination = string_member(info, "destination");
  const std::string* source = string_member(info, "source");
  TransferFacts f;
  if (authority && *authority == wallet) {
    f.direction = TxDirection::Sent;
    f.counterparty = destination ? *destination : "";
  } else if (!destination && !source) {
    f.direction = TxDirection::Unknown;
    f.counterparty = "";
  } else {
    // Anything else counts as Received, with the authority (possibly empty) as counterparty.
    f.direction = TxDirection::Received;
    f.counterparty = authority ? *authority : "";
  }
  // transferChecked nests the raw amount string under tokenAmount, while plain transfer has it
  // directly as "amount".
  const std::string* amount = checked ? string_member(member(info, "tokenAmount"), "amount") : string_member(info, "amount");
  // A missing or unparsable amount becomes 0, not an absent value.
  f.amount = amount ? parse_u64_decimal(*amount).value_or(0) : 0;
  if (const std::string* mint = string_member(info, "mint")) {
    f.token_mint = *mint;
    // The symbol is the first element of the well-known token lookup for this mint.
    f.token_symbol = lookup_well_known_token(*mint).first;
  }
  return f;
}

}  // namespace

// Instructions without a program name, a parsed object or a type are skipped; the first
// instruction that yields facts decides the result.
TransferFacts classify_transaction(const Value& transaction_result, std::string_view wallet) {
  const Value* message = member(member(&transaction_result, "transaction"), "message");
  const Value* instructions = member(message, "instructions");
  // A reply without an instruction array yields default facts: Unknown, with every optional empty.
  if (!instructions || !instructions->is_array()) return {};
  for (const Value& ix : instructions->items()) {
    const std::string* program = string_member(&ix, "program");
    const Value* parsed = member(&ix, "parsed");
    if (!program || !parsed || !parsed->is_object()) continue;
    const std::string* type = string_member(parsed, "type");
    if (!type) continue;
    std::optional<TransferFacts> facts;
    if (*program == "system" && *type == "transfer") {
      facts = sol_transfer(*parsed, wallet);
    } else if (*program == "spl-token" && (*type == "transfer" || *type == "transferChecked")) {
      facts = token_transfer(*parsed, *type == "transferChecked", wallet);
    }
    if (facts) return *facts;
  }
  return {};
}

// Lists the newest signatures for an address, then fetches and classifies each transaction in
// turn.
std::expected<std::vector<TransactionRecord>, WalletError> SolanaRpc::get_signatures_for_address(
    std::string_view address, std::size_t limit, std::optional<std::string_view> until) const {
  // Both inputs are checked before any network call, so malformed text fails as an RPC error
  // without a request.
  auto key = parse_pubkey(address);
  if (!key) return std::unexpected(WalletError::rpc("Invalid address: " + key.error()));
  std::optional<Signature> until_sig;
  if (until) {
    auto s = parse_signature(*until);
    if (!s) return std::unexpected(WalletError::rpc("Invalid until_signature: " + s.error()));
    until_sig = *s;
  }
  // The wallet is compared as text with addresses in the replies, so its re-encoded base58 form is
  // used.
  const std::string wallet = key->to_base58();

  auto listed = with_rpc_retry<Value>(
      [&]() -> std::expected<Value, std::string> {
        Value config = Value::object();
        config.set("limit", static_cast<std::uint64_t>(limit));
        if (until_sig) config.set("until", until_sig->to_base58());
        config.set("commitment", std::string(commitment_text(commitment_)));
        auto r = call("getSignaturesForAddress", Value::array({wallet, std::move(config)}));
        if (!r) return std::unexpected("Failed to get signatures: " + r.error());
        if (!r->is_array()) return std::unexpected(std::string("Failed to get signatures: invalid reply"));
        return std::move(*r);
      },
      [this](std::chrono::milliseconds d) { sleep_for(d); });
  if (!listed) return std::unexpected(WalletError::rpc(std::move(listed.error())));

  std::vector<TransactionRecord> out;
  out.reserve(listed->items().size());
  for (const Value& entry : listed->items()) {
    TransactionRecord rec;
    if (const std::string* sig = string_member(&entry, "signature")) rec.signature = *sig;
    // The slot is taken only when it is an unsigned integer; otherwise it stays 0.
    if (const Value* slot = member(&entry, "slot"); slot && slot->kind() == vorn_json::Kind::UInt) rec.slot = slot->as_uint();
    // blockTime may be missing or null; either integer kind is accepted and converted to a signed
    // value.
    if (const Value* t = member(&entry, "blockTime"); t && (t->kind() == vorn_json::Kind::UInt || t->kind() == vorn_json::Kind::Int)) {
      rec.timestamp = t->kind() == vorn_json::Kind::UInt ? static_cast<std::int64_t>(t->as_uint()) : t->as_int();
    }
    const Value* err = member(&entry, "err");
    // A transaction counts as successful when err is absent or null.
    rec.success = !err || err->is_null();
    if (const std::string* memo = string_member(&entry, "memo")) rec.memo = *memo;

    // Only entries with a parsable signature are fetched, one getTransaction per entry without the
    // retry wrapper. A failed fetch keeps the record with Unknown direction and no amount rather
    // than failing the whole listing.
    if (parse_signature(rec.signature)) {
      Value config = Value::object();
      config.set("encoding", "jsonParsed");
      config.set("commitment", std::string(commitment_text(commitment_)));
      // Version 0 lets the node return versioned transactions instead of refusing them.
      config.set("maxSupportedTransactionVersion", 0);
      if (auto tx = call("getTransaction", Value::array({rec.signature, std::move(config)}))) {
        TransferFacts f = classify_transaction(*tx, wallet);
        rec.direction = f.direction;
        rec.amount = f.amount;
        rec.counterparty = std::move(f.counterparty);
        rec.token_mint = std::move(f.token_mint);
        rec.token_symbol = std::move(f.token_symbol);
      }
    }
    out.push_back(std::move(rec));
  }
  return out;
}

}  // namespace vorn_wallet
