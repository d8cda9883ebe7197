/*
 * Converts transactions between in-memory records and wire bytes, and adds the wallet's own
 * signature to one. Every list is written as a compact-u16 count followed by its items. Only
 * versioned messages get a 0x80-tagged version byte and address table lookups. Parsing reads the
 * same order through a Reader whose failure flag is sticky, so reads can be chained and checked
 * once. sign_own_slot signs the signature-free message bytes and stores the result in the slot
 * whose static key matches the keypair.
 */
#include "wallet/versioned_tx.hpp"

#include <algorithm>

#include "codec/bytes.hpp"

namespace vorn_wallet {
namespace {

// After the first failed read, every later read returns zero or copies nothing, so callers test ok
// once after a run of reads.
struct Reader {
  std::span<const std::uint8_t> data;
  std::size_t offset = 0;
  bool ok = true;

  std::uint8_t byte() {
    if (!ok || offset >= data.size()) return fail(), 0;
    return data[offset++];
  }
  std::uint16_t length() {
    if (!ok) return 0;
    auto n = read_compact_u16(data, offset);
    if (!n) return fail(), 0;
    return *n;
  }
  // On a shortfall nothing is copied and out keeps its prior contents; only a full copy advances
  // the offset.
  void bytes(std::span<std::uint8_t> out) {
    if (!ok || data.size() - offset < out.size()) return fail();
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    offset += out.size();
  }
  // Reads a compact-u16 length and then that many bytes, so at most 65535; on failure the result
  // is empty.
  ByteVec short_vec() {
    std::uint16_t n = length();
    ByteVec out(ok ? n : 0);
    bytes(out);
    return out;
  }
  void fail() { ok = false; }
};

void append_bytes(ByteVec& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void append_short_vec(ByteVec& out, std::span<const std::uint8_t> bytes) {
  append_compact_u16(out, static_cast<std::uint16_t>(bytes.size()));
  append_bytes(out, bytes);
}

}  // namespace

ByteVec serialize_versioned_message(const VersionedMessage& m) {
  ByteVec out;
  // v0 starts with 0x80; a legacy message has no prefix and starts with its required signature
  // count.
  if (m.version) out.push_back(static_cast<std::uint8_t>(0x80 | *m.version));
  out.push_back(m.header.num_required_signatures);
  out.push_back(m.header.num_readonly_signed_accounts);
  out.push_back(m.header.num_readonly_unsigned_accounts);
  append_compact_u16(out, static_cast<std::uint16_t>(m.static_account_keys.size()));
  for (const auto& k : m.static_account_keys) append_bytes(out, k.bytes);
  append_bytes(out, m.recent_blockhash.bytes);
  append_compact_u16(out, static_cast<std::uint16_t>(m.instructions.size()));
  for (const auto& ix : m.instructions) {
    out.push_back(ix.program_id_index);
    append_short_vec(out, ix.accounts);
    append_short_vec(out, ix.data);
  }
  if (m.version) {
    append_compact_u16(out, static_cast<std::uint16_t>(m.address_table_lookups.size()));
    for (const auto& l : m.address_table_lookups) {
      append_bytes(out, l.account_key.bytes);
      append_short_vec(out, l.writable_indexes);
      append_short_vec(out, l.readonly_indexes);
    }
  }
  return out;
}

// The message part is the same serialize_versioned_message output that sign_own_slot signs.
ByteVec serialize_versioned_transaction(const VersionedTransaction& tx) {
  ByteVec out;
  append_compact_u16(out, static_cast<std::uint16_t>(tx.signatures.size()));
  for (const auto& s : tx.signatures) append_bytes(out, s.bytes);
  append_bytes(out, serialize_versioned_message(tx.message));
  return out;
}

std::expected<VersionedTransaction, std::string> parse_versioned_transaction(std::span<const std::uint8_t> bytes) {
  Reader r{bytes};
  VersionedTransaction tx;
  const std::uint16_t nsig = r.length();
  if (!r.ok) return std::unexpected(std::string("transaction is truncated"));
  // Rejects an impossible count before allocating: 3 input bytes claiming 1000 signatures would
  // need 64000 bytes.
  if (static_cast<std::size_t>(nsig) * 64 > bytes.size()) return std::unexpected(std::string("transaction is truncated"));
  tx.signatures.resize(nsig);
  for (auto& s : tx.signatures) r.bytes(s.bytes);

  auto& m = tx.message;
  std::uint8_t first = r.byte();
  if (!r.ok) return std::unexpected(std::string("transaction is truncated"));
  // The high bit marks a versioned message and the low seven bits give its version, so a legacy
  // required signature count must stay below 128 to be read as legacy.
  if (first & 0x80) {
    const std::uint8_t version = first & 0x7f;
    if (version != 0) return std::unexpected("unsupported message version " + std::to_string(version));
    m.version = 0;
    m.header.num_required_signatures = r.byte();
  } else {
    m.header.num_required_signatures = first;
  }
  m.header.num_readonly_signed_accounts = r.byte();
  m.header.num_readonly_unsigned_accounts = r.byte();
  const std::uint16_t nkeys = r.length();
  // Same bound at 32 bytes per key; failing here leaves the key vector empty, so the loop below
  // does nothing.
  if (r.ok && static_cast<std::size_t>(nkeys) * 32 > bytes.size()) r.fail();
  if (r.ok) m.static_account_keys.resize(nkeys);
  for (auto& k : m.static_account_keys) r.bytes(k.bytes);
  r.bytes(m.recent_blockhash.bytes);
  const std::uint16_t nix = r.length();
  // Stops at the first failed read; instructions read so far are dropped when the truncation error
  // returns.
  for (std::uint16_t i = 0; r.ok && i < nix; ++i) {
    CompiledInstruction ix;
    ix.program_id_index = r.byte();
    ix.accounts = r.short_vec();
    ix.data = r.short_vec();
    m.instructions.push_back(std::move(ix));
  }
  if (m.version) {
    const std::uint16_t nlookups = r.length();
    for (std::uint16_t i = 0; r.ok && i < nlookups; ++i) {
      AddressTableLookup l;
      r.bytes(l.account_key.bytes);
      l.writable_indexes = r.short_vec();
      l.readonly_indexes = r.short_vec();
      m.address_table_lookups.push_back(std::move(l));
    }
  }
  // Truncation is checked first, so only a fully read input can report leftover bytes.
  if (!r.ok) return std::unexpected(std::string("transaction is truncated"));
  if (r.offset != bytes.size()) return std::unexpected(std::string("trailing bytes after transaction"));
  return tx;
}

std::expected<VersionedTransaction, std::string> parse_versioned_transaction_base64(std::string_view text) {
  auto bytes = vorn_codec::base64_decode(text);
  if (!bytes) return std::unexpected(std::string("transaction is not valid base64"));
  return parse_versioned_transaction(*bytes);
}

std::expected<Signature, WalletError> sign_own_slot(VersionedTransaction& tx, const Keypair& keypair) {
  if (tx.signatures.empty()) return std::unexpected(WalletError::rpc("Transaction has no signature slots"));
  // A signature in another key's slot would sign for that key: never.
  const Pubkey own = keypair.pubkey();
  // Bounding by all three sizes keeps both indexes in range: 2 required signers, 5 keys and 2
  // slots give 2, so a matching key at index 3 is not a signer.
  const std::size_t signers = std::min<std::size_t>({tx.message.header.num_required_signatures,
                                                     tx.message.static_account_keys.size(), tx.signatures.size()});
  std::size_t slot = 0;
  while (slot < signers && tx.message.static_account_keys[slot] != own) ++slot;
  if (slot == signers)
    return std::unexpected(WalletError::rpc("Transaction does not ask for the signature of " + own.to_base58()));
  // The message bytes hold no signatures, so other slots don't affect the result and stay
  // unchanged.
  const ByteVec message = serialize_versioned_message(tx.message);
  Signature sig = keypair.sign(message);
  tx.signatures[slot] = sig;
  return sig;
}

}  // namespace vorn_wallet
