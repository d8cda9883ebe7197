/*
 * Builds, encodes, decodes and signs legacy Solana messages and transactions. compile_message
 * gathers each account once, merging signer and writable flags with OR. It puts the payer first,
 * then signer-writable, signer-readonly, unsigned-writable and unsigned-readonly keys, and
 * rewrites instructions as lists of key indices. serialize_message and serialize_transaction write
 * the wire format with compact-u16 lengths, and the parse functions read it back, refusing
 * truncated input and trailing bytes. sign_transaction signs the one serialized message once for
 * each required signer, in key order.
 */
#include "wallet/solana_tx.hpp"

#include <algorithm>
#include <cstdlib>

#include <sodium.h>

#include "codec/bytes.hpp"
#include "wallet/sodium_ready.hpp"

namespace vorn_wallet {
namespace {

// Texts longer than max_len are refused before any decoding; 44 and 88 are the longest base58
// texts for 32 and 64 bytes.
template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, int> decode_fixed(std::string_view text, std::size_t max_len) {
  // 1: not base58, 2: wrong size
  if (text.size() > max_len) return std::unexpected(2);
  auto bytes = vorn_codec::base58_decode(text);
  if (!bytes) return std::unexpected(1);
  if (bytes->size() != N) return std::unexpected(2);
  std::array<std::uint8_t, N> out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// Collation weight of a base58 character at the first level: digits, then
// letters regardless of case.
int primary_weight(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return 10 + (c - 'a');
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  // Characters other than digits and ASCII letters sort after all of them, by byte value.
  return 100 + static_cast<unsigned char>(c);
}

// Lower case sorts before upper case at the case level; digits have no case.
int case_weight(char c) { return (c >= 'A' && c <= 'Z') ? 1 : 0; }

// The order of the JavaScript client's localeCompare("en", caseFirst "lower") on base58 texts.
bool base58_collate_less(const std::string& a, const std::string& b) {
  // The first level compares case-blind weights over the common prefix, so "ab" sorts before "B"
  // because a (10) is below b (11).
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int wa = primary_weight(a[i]), wb = primary_weight(b[i]);
    if (wa != wb) return wa < wb;
  }
  // When the texts tie at the first level, the shorter one wins before case is considered, so "A"
  // sorts before "ab".
  if (a.size() != b.size()) return a.size() < b.size();
  // The case level is reached only when the lengths are equal and the weights tie; "ab" sorts
  // before "Ab" because lower case weighs 0.
  for (std::size_t i = 0; i < n; ++i) {
    int ca = case_weight(a[i]), cb = case_weight(b[i]);
    if (ca != cb) return ca < cb;
  }
  // Equal texts, including two empty ones, are not less than each other, so the stable sort keeps
  // their mention order.
  return false;
}

struct KeyMeta {
  Pubkey key;
  std::string text;
  bool is_signer = false;
  bool is_writable = false;
};

void append_bytes(ByteVec& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// On short input this returns false and leaves both offset and out untouched.
bool read_bytes(std::span<const std::uint8_t> data, std::size_t& offset, std::span<std::uint8_t> out) {
  if (data.size() - offset < out.size()) return false;
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  offset += out.size();
  return true;
}

// On failure the offset may already have moved past the length prefix.
bool read_short_vec(std::span<const std::uint8_t> data, std::size_t& offset, ByteVec& out) {
  auto n = read_compact_u16(data, offset);
  if (!n || data.size() - offset < *n) return false;
  out.assign(data.begin() + static_cast<std::ptrdiff_t>(offset), data.begin() + static_cast<std::ptrdiff_t>(offset + *n));
  offset += *n;
  return true;
}

}  // namespace

// ---- Keys, hashes, signatures ----

std::string Pubkey::to_base58() const { return vorn_codec::base58_encode(bytes); }
std::string Hash::to_base58() const { return vorn_codec::base58_encode(bytes); }
std::string Signature::to_base58() const { return vorn_codec::base58_encode(bytes); }

std::expected<Pubkey, std::string> parse_pubkey(std::string_view text) {
  auto r = decode_fixed<32>(text, 44);
  if (!r) return std::unexpected(std::string(r.error() == 1 ? "Invalid Base58 string" : "String is the wrong size"));
  return Pubkey{*r};
}

Pubkey pubkey_from_constant(std::string_view base58) {
  auto p = parse_pubkey(base58);
  // A constant that does not parse is a program error, so this aborts instead of returning an
  // error.
  if (!p) std::abort();
  return *p;
}

std::expected<Hash, std::string> parse_hash(std::string_view text) {
  auto r = decode_fixed<32>(text, 44);
  if (!r) {
    return std::unexpected(
        std::string(r.error() == 1 ? "failed to decoded string to hash" : "string decoded to wrong size for hash"));
  }
  return Hash{*r};
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
  auto r = decode_fixed<64>(text, 88);
  if (!r) {
    return std::unexpected(std::string(r.error() == 1 ? "failed to decode string to signature"
                                                      : "string decoded to wrong size for signature"));
  }
  return Signature{*r};
}

std::expected<Keypair, WalletError> Keypair::from_secret(std::span<const std::uint8_t> secret32) {
  // crypto_sign_SEEDBYTES is 32: the secret is the Ed25519 seed.
  if (secret32.size() != crypto_sign_SEEDBYTES) return std::unexpected(WalletError::invalid_private_key());
  ensure_sodium();
  Keypair kp;
  std::array<std::uint8_t, 32> pk{};
  // libsodium writes a 64-byte secret key made of the seed followed by the public key into bytes_,
  // which is why pubkey() reads its second half.
  crypto_sign_seed_keypair(pk.data(), kp.bytes_.data(), secret32.data());
  return kp;
}

std::expected<Keypair, WalletError> Keypair::from_bytes(std::span<const std::uint8_t> bytes64) {
  if (bytes64.size() != 64) return std::unexpected(WalletError::invalid_private_key());
  // Only the first 32 bytes are used; the public half is derived again from them.
  return from_secret(bytes64.first(32));
}

Pubkey Keypair::pubkey() const {
  Pubkey p;
  std::copy(bytes_.begin() + 32, bytes_.end(), p.bytes.begin());
  return p;
}

Signature Keypair::sign(std::span<const std::uint8_t> message) const {
  Signature s;
  // Produces the 64-byte signature alone over the whole message, without attaching the message.
  crypto_sign_detached(s.bytes.data(), nullptr, message.data(), message.size(), bytes_.data());
  return s;
}

bool verify_signature(const Pubkey& key, std::span<const std::uint8_t> message, const Signature& sig) {
  ensure_sodium();
  return crypto_sign_verify_detached(sig.bytes.data(), message.data(), message.size(), key.bytes.data()) == 0;
}

// ---- compact-u16 ----

void append_compact_u16(ByteVec& out, std::uint16_t value) {
  // Each byte carries 7 bits, lowest first, with the high bit set on every byte but the last. 300
  // becomes AC 02, 127 is the single byte 7F, and 65535 is FF FF 03.
  std::uint32_t v = value;
  while (true) {
    std::uint8_t b = v & 0x7f;
    v >>= 7;
    if (v == 0) {
      out.push_back(b);
      return;
    }
    out.push_back(b | 0x80);
  }
}

std::optional<std::uint16_t> read_compact_u16(std::span<const std::uint8_t> data, std::size_t& offset) {
  std::uint32_t value = 0;
  std::size_t at = offset;
  for (int i = 0; i < 3; ++i) {
    if (at >= data.size()) return std::nullopt;
    std::uint8_t b = data[at++];
    // The third byte holds only bits 14 and 15, so it may be at most 3 and must end the number.
    if (i == 2 && b > 0x03) return std::nullopt;  // beyond 16 bits or a further byte
    value |= std::uint32_t(b & 0x7f) << (7 * i);
    if ((b & 0x80) == 0) {
      // A zero final byte after the first adds nothing, so only the shortest encoding is accepted;
      // 80 00 is refused.
      if (i > 0 && b == 0) return std::nullopt;  // overlong form
      offset = at;
      return static_cast<std::uint16_t>(value);
    }
  }
  return std::nullopt;
}

// ---- Messages ----

std::expected<Message, WalletError> compile_message(std::span<const Instruction> instructions, const Pubkey& payer,
                                                    const Hash& recent_blockhash) {
  // Each instruction names its program once plus its accounts, which bounds the number of distinct
  // keys for the reserve.
  std::size_t mentions = instructions.size();
  for (const auto& ix : instructions) mentions += ix.accounts.size();
  std::vector<KeyMeta> metas;
  metas.reserve(mentions);
  // Keys are matched by linear search, so duplicates never appear, and a key that is writable in
  // any instruction ends up writable.
  auto add = [&](const Pubkey& key, bool signer, bool writable) {
    for (auto& m : metas) {
      if (m.key == key) {
        m.is_signer = m.is_signer || signer;
        m.is_writable = m.is_writable || writable;
        return;
      }
    }
    metas.push_back({key, {}, signer, writable});
  };
  for (const auto& ix : instructions) {
    for (const auto& a : ix.accounts) add(a.pubkey, a.is_signer, a.is_writable);
  }
  // Program ids are added after all accounts, as unsigned and read-only unless an instruction also
  // lists them as an account.
  for (const auto& ix : instructions) add(ix.program_id, false, false);

  // The payer goes first whatever its rank, and a stable sort orders the
  // others the same with or without it: it is taken out before sorting.
  auto payer_it = std::find_if(metas.begin(), metas.end(), [&](const KeyMeta& m) { return m.key == payer; });
  // The payer is reinserted at the front as a writable signer, whatever its flags were, even when
  // no instruction names it.
  if (payer_it != metas.end()) metas.erase(payer_it);
  // Texts only break ties between keys of one kind (signer, writable); most
  // transactions have one key of each, so a key's text is made only when it shares its kind.
  auto same_kind = [](const KeyMeta& x, const KeyMeta& y) {
    return x.is_signer == y.is_signer && x.is_writable == y.is_writable;
  };
  for (auto& m : metas) {
    const bool shares = std::any_of(metas.begin(), metas.end(),
                                    [&](const KeyMeta& other) { return &other != &m && same_kind(m, other); });
    // A key that is alone in its kind keeps empty text; the comparator never falls through to text
    // for it, because every other key differs in kind.
    if (shares) m.text = m.key.to_base58();
  }
  // Signers come before non-signers and writable before read-only; within a kind, base58 collation
  // decides, and equal texts keep mention order.
  std::stable_sort(metas.begin(), metas.end(), [](const KeyMeta& x, const KeyMeta& y) {
    if (x.is_signer != y.is_signer) return x.is_signer;
    if (x.is_writable != y.is_writable) return x.is_writable;
    return base58_collate_less(x.text, y.text);
  });
  metas.insert(metas.begin(), KeyMeta{payer, {}, true, true});
  // Instructions store account indices in one byte, so 256 keys is the most a message can address.
  if (metas.size() > 256) return std::unexpected(WalletError::rpc("Transaction has too many account keys"));

  Message m;
  m.recent_blockhash = recent_blockhash;
  m.account_keys.reserve(metas.size());
  for (const auto& k : metas) {
    m.account_keys.push_back(k.key);
    // The header counts follow from the sorted order. A payer, one read-only signer and two
    // read-only programs give 2, 1, 2.
    if (k.is_signer) {
      ++m.header.num_required_signatures;
      if (!k.is_writable) ++m.header.num_readonly_signed_accounts;
    } else if (!k.is_writable) {
      ++m.header.num_readonly_unsigned_accounts;
    }
  }
  auto index_of = [&](const Pubkey& key) {
    for (std::size_t i = 0; i < m.account_keys.size(); ++i) {
      if (m.account_keys[i] == key) return static_cast<std::uint8_t>(i);
    }
    return std::uint8_t{0};  // unreachable: every key was added above
  };
  m.instructions.reserve(instructions.size());
  for (const auto& ix : instructions) {
    CompiledInstruction c;
    c.program_id_index = index_of(ix.program_id);
    c.accounts.reserve(ix.accounts.size());
    for (const auto& a : ix.accounts) c.accounts.push_back(index_of(a.pubkey));
    c.data = ix.data;
    m.instructions.push_back(std::move(c));
  }
  return m;
}

namespace {

// Upper bound of a message's wire size (compact lengths counted at their longest).
std::size_t message_size_bound(const Message& m) {
  // The bound counts 3 header bytes, at most 3 bytes for the key count, 32 per key, 32 for the
  // blockhash and 3 for the instruction count. Each instruction adds an index byte, two lengths of
  // at most 3 bytes, and its content. It only sizes the reserve.
  std::size_t n = 3 + 3 + m.account_keys.size() * 32 + 32 + 3;
  for (const auto& ix : m.instructions) n += 1 + 3 + ix.accounts.size() + 3 + ix.data.size();
  return n;
}

void append_message(ByteVec& out, const Message& m) {
  // The order is header, keys, blockhash, then instructions; this exact byte sequence is what
  // every signer signs.
  out.push_back(m.header.num_required_signatures);
  out.push_back(m.header.num_readonly_signed_accounts);
  out.push_back(m.header.num_readonly_unsigned_accounts);
  append_compact_u16(out, static_cast<std::uint16_t>(m.account_keys.size()));
  for (const auto& k : m.account_keys) append_bytes(out, k.bytes);
  append_bytes(out, m.recent_blockhash.bytes);
  append_compact_u16(out, static_cast<std::uint16_t>(m.instructions.size()));
  for (const auto& ix : m.instructions) {
    out.push_back(ix.program_id_index);
    append_compact_u16(out, static_cast<std::uint16_t>(ix.accounts.size()));
    append_bytes(out, ix.accounts);
    append_compact_u16(out, static_cast<std::uint16_t>(ix.data.size()));
    append_bytes(out, ix.data);
  }
}

}  // namespace

ByteVec serialize_message(const Message& m) {
  ByteVec out;
  out.reserve(message_size_bound(m));
  append_message(out, m);
  return out;
}

namespace {
std::expected<Message, std::string> parse_message_at(std::span<const std::uint8_t> data, std::size_t& offset) {
  Message m;
  std::array<std::uint8_t, 3> header{};
  if (!read_bytes(data, offset, header)) return std::unexpected(std::string("message is truncated"));
  // A set top bit in the first byte marks a versioned message prefix, which this reader refuses.
  if (header[0] & 0x80) return std::unexpected(std::string("not a legacy message"));
  m.header = {header[0], header[1], header[2]};
  auto nkeys = read_compact_u16(data, offset);
  if (!nkeys) return std::unexpected(std::string("message is truncated"));
  // Instruction indices are not checked against this key count anywhere in parsing.
  m.account_keys.resize(*nkeys);
  for (auto& k : m.account_keys) {
    if (!read_bytes(data, offset, k.bytes)) return std::unexpected(std::string("message is truncated"));
  }
  if (!read_bytes(data, offset, m.recent_blockhash.bytes)) return std::unexpected(std::string("message is truncated"));
  auto nix = read_compact_u16(data, offset);
  if (!nix) return std::unexpected(std::string("message is truncated"));
  for (std::uint16_t i = 0; i < *nix; ++i) {
    CompiledInstruction c;
    if (offset >= data.size()) return std::unexpected(std::string("message is truncated"));
    // The program index is one plain byte, not a compact length.
    c.program_id_index = data[offset++];
    if (!read_short_vec(data, offset, c.accounts) || !read_short_vec(data, offset, c.data)) {
      return std::unexpected(std::string("message is truncated"));
    }
    m.instructions.push_back(std::move(c));
  }
  return m;
}
}  // namespace

std::expected<Message, std::string> parse_message(std::span<const std::uint8_t> bytes) {
  std::size_t offset = 0;
  auto m = parse_message_at(bytes, offset);
  // The whole input must be consumed; parse_transaction calls parse_message_at directly because
  // the message follows the signatures there.
  if (m && offset != bytes.size()) return std::unexpected(std::string("trailing bytes after message"));
  return m;
}

bool is_signer_index(const Message& m, std::size_t index) { return index < m.header.num_required_signatures; }

bool is_writable_index(const Message& m, std::size_t index) {
  const std::size_t signers = m.header.num_required_signatures;
  // With 5 keys and header 2, 1, 1: index 0 is writable, 1 is a read-only signer, 2 and 3 are
  // writable unsigned, and 4 is read-only. The min calls keep the subtractions from wrapping when
  // header counts exceed the key count.
  if (index < signers) return index < signers - std::min<std::size_t>(signers, m.header.num_readonly_signed_accounts);
  const std::size_t unsigned_count = m.account_keys.size() - std::min(m.account_keys.size(), signers);
  const std::size_t writable_unsigned =
      unsigned_count - std::min<std::size_t>(unsigned_count, m.header.num_readonly_unsigned_accounts);
  return index < m.account_keys.size() && index - signers < writable_unsigned;
}

// ---- Transactions ----

std::expected<Transaction, WalletError> sign_transaction(Message message, std::span<const Keypair* const> signers) {
  const std::size_t required = message.header.num_required_signatures;
  // A header claiming more signers than there are keys would otherwise index past account_keys
  // below.
  if (required > message.account_keys.size()) return std::unexpected(WalletError::rpc("Transaction is malformed"));
  for (const Keypair* kp : signers) {
    Pubkey pk = kp->pubkey();
    bool known = false;
    // Every keypair passed in must own one of the first required keys, so a foreign keypair is
    // refused before any signing.
    for (std::size_t i = 0; i < required; ++i) known = known || message.account_keys[i] == pk;
    if (!known) return std::unexpected(WalletError::rpc("keypair-pubkey mismatch"));
  }
  ByteVec bytes = serialize_message(message);
  Transaction tx;
  // Each signature sits at the same position as its signing key.
  tx.signatures.resize(required);
  for (std::size_t i = 0; i < required; ++i) {
    const Keypair* signer = nullptr;
    for (const Keypair* kp : signers) {
      // When several keypairs match the same key, the last one signs.
      if (kp->pubkey() == message.account_keys[i]) signer = kp;
    }
    // A required key with no matching keypair fails the whole call, and no partly signed
    // transaction is returned.
    if (signer == nullptr) return std::unexpected(WalletError::rpc("not enough signers"));
    tx.signatures[i] = signer->sign(bytes);
  }
  tx.message = std::move(message);
  return tx;
}

std::expected<Transaction, WalletError> build_signed_transaction(std::span<const Instruction> instructions,
                                                                 const Keypair& payer, const Hash& recent_blockhash) {
  auto message = compile_message(instructions, payer.pubkey(), recent_blockhash);
  if (!message) return std::unexpected(std::move(message.error()));
  // Only the payer signs here, so any other key an instruction marks as signer makes signing fail
  // with "not enough signers".
  const Keypair* signers[] = {&payer};
  return sign_transaction(std::move(*message), signers);
}

ByteVec serialize_transaction(const Transaction& tx) {
  ByteVec out;
  // The reserve allows at most 3 bytes for the signature count and 64 bytes per signature.
  out.reserve(3 + tx.signatures.size() * 64 + message_size_bound(tx.message));
  append_compact_u16(out, static_cast<std::uint16_t>(tx.signatures.size()));
  for (const auto& s : tx.signatures) append_bytes(out, s.bytes);
  append_message(out, tx.message);
  return out;
}

std::string transaction_to_base64(const Transaction& tx) { return vorn_codec::base64_encode(serialize_transaction(tx)); }

std::expected<Transaction, std::string> parse_transaction(std::span<const std::uint8_t> bytes) {
  std::size_t offset = 0;
  auto nsig = read_compact_u16(bytes, offset);
  if (!nsig) return std::unexpected(std::string("transaction is truncated"));
  Transaction tx;
  tx.signatures.resize(*nsig);
  for (auto& s : tx.signatures) {
    if (!read_bytes(bytes, offset, s.bytes)) return std::unexpected(std::string("transaction is truncated"));
  }
  auto m = parse_message_at(bytes, offset);
  if (!m) return std::unexpected(std::move(m.error()));
  // Leftover bytes after the message are refused, as in parse_message.
  if (offset != bytes.size()) return std::unexpected(std::string("trailing bytes after transaction"));
  tx.message = std::move(*m);
  return tx;
}

std::string transaction_signature_text(const Transaction& tx) {
  // The first signature belongs to the first account key, which compile_message makes the payer;
  // an unsigned transaction gives an empty string.
  if (tx.signatures.empty()) return {};
  return tx.signatures.front().to_base58();
}

}  // namespace vorn_wallet
