// Solana wire layer: keys, legacy messages, signing and the transaction bytes.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wallet/secret_buffer.hpp"
#include "wallet/wallet_error.hpp"

namespace vorn_wallet {

using ByteVec = std::vector<std::uint8_t>;

struct Pubkey {
  std::array<std::uint8_t, 32> bytes{};
  std::string to_base58() const;
  friend auto operator<=>(const Pubkey&, const Pubkey&) = default;
};

// Base58 text of exactly 32 bytes. Errors: "Invalid Base58 string", "String is the wrong size".
std::expected<Pubkey, std::string> parse_pubkey(std::string_view text);
// For compile-time-known good constants (program ids); aborts on bad text.
Pubkey pubkey_from_constant(std::string_view base58);

struct Hash {
  std::array<std::uint8_t, 32> bytes{};
  std::string to_base58() const;
  friend auto operator<=>(const Hash&, const Hash&) = default;
};
// A blockhash text. Errors: "failed to decoded string to hash", "string decoded to wrong size for hash".
std::expected<Hash, std::string> parse_hash(std::string_view text);

struct Signature {
  std::array<std::uint8_t, 64> bytes{};
  std::string to_base58() const;
  friend auto operator<=>(const Signature&, const Signature&) = default;
};
// Errors: "failed to decode string to signature", "string decoded to wrong size for signature".
std::expected<Signature, std::string> parse_signature(std::string_view text);

// An Ed25519 keypair in the 64-byte form (secret key, then public key); wiped on destruction.
class Keypair {
 public:
  // From a 32-byte secret key; any other length is InvalidPrivateKey.
  static std::expected<Keypair, WalletError> from_secret(std::span<const std::uint8_t> secret32);
  // From the 64-byte form; the public half is recomputed, not trusted.
  static std::expected<Keypair, WalletError> from_bytes(std::span<const std::uint8_t> bytes64);

  Keypair(const Keypair& o) : bytes_(o.bytes_) {}
  Keypair& operator=(const Keypair& o) = default;
  ~Keypair() { vorn_codec::wipe_bytes(bytes_.data(), bytes_.size()); }

  Pubkey pubkey() const;
  Signature sign(std::span<const std::uint8_t> message) const;
  std::span<const std::uint8_t, 64> bytes() const { return bytes_; }

 private:
  Keypair() = default;
  std::array<std::uint8_t, 64> bytes_{};
};

bool verify_signature(const Pubkey& key, std::span<const std::uint8_t> message, const Signature& sig);

// ---- compact-u16 (the short-vector length prefix) ----

void append_compact_u16(ByteVec& out, std::uint16_t value);
// Reads at `offset` and advances it; nothing on truncated, overlong or out-of-range input.
std::optional<std::uint16_t> read_compact_u16(std::span<const std::uint8_t> data, std::size_t& offset);

// ---- Instructions and messages ----

struct AccountMeta {
  Pubkey pubkey;
  bool is_signer = false;
  bool is_writable = false;
  friend bool operator==(const AccountMeta&, const AccountMeta&) = default;
};

struct Instruction {
  Pubkey program_id;
  std::vector<AccountMeta> accounts;
  ByteVec data;
  friend bool operator==(const Instruction&, const Instruction&) = default;
};

struct MessageHeader {
  std::uint8_t num_required_signatures = 0;
  std::uint8_t num_readonly_signed_accounts = 0;
  std::uint8_t num_readonly_unsigned_accounts = 0;
  friend bool operator==(const MessageHeader&, const MessageHeader&) = default;
};

struct CompiledInstruction {
  std::uint8_t program_id_index = 0;
  ByteVec accounts;  // indices into the message's account keys
  ByteVec data;
  friend bool operator==(const CompiledInstruction&, const CompiledInstruction&) = default;
};

// A legacy message.
struct Message {
  MessageHeader header;
  std::vector<Pubkey> account_keys;
  Hash recent_blockhash;
  std::vector<CompiledInstruction> instructions;
  friend bool operator==(const Message&, const Message&) = default;
};

// Orders the accounts as the chain requires: the payer first, then writable
// signers, read-only signers, writable non-signers, read-only non-signers, every
// key once with its flags merged; program ids are read-only non-signers. Within a
// group keys sort by base58 text the way the common JavaScript client sorts them
// (letters case-insensitively first, then lower case before upper case), so the
// bytes match what that client builds. Rpc error when more than 256 keys result.
std::expected<Message, WalletError> compile_message(std::span<const Instruction> instructions,
                                                    const Pubkey& payer, const Hash& recent_blockhash);

ByteVec serialize_message(const Message& m);
std::expected<Message, std::string> parse_message(std::span<const std::uint8_t> bytes);

bool is_writable_index(const Message& m, std::size_t index);
bool is_signer_index(const Message& m, std::size_t index);

// ---- Transactions ----

struct Transaction {
  std::vector<Signature> signatures;  // one per required signer, in key order
  Message message;
  friend bool operator==(const Transaction&, const Transaction&) = default;
};

// Signs with every keypair given; each required signer must be among them and
// every keypair must be a required signer (Rpc error otherwise).
std::expected<Transaction, WalletError> sign_transaction(Message message,
                                                         std::span<const Keypair* const> signers);
// One signer that is also the fee payer: compile, then sign.
std::expected<Transaction, WalletError> build_signed_transaction(std::span<const Instruction> instructions,
                                                                 const Keypair& payer,
                                                                 const Hash& recent_blockhash);

ByteVec serialize_transaction(const Transaction& tx);
std::string transaction_to_base64(const Transaction& tx);
std::expected<Transaction, std::string> parse_transaction(std::span<const std::uint8_t> bytes);
// The transaction id: base58 of the first signature (empty text when unsigned).
std::string transaction_signature_text(const Transaction& tx);

}  // namespace vorn_wallet
