// Versioned (legacy or v0) transactions built elsewhere, as the swap services send
// them: parse, re-sign the fee payer's slot, write back.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wallet/solana_tx.hpp"

namespace vorn_wallet {

struct AddressTableLookup {
  Pubkey account_key;
  ByteVec writable_indexes;
  ByteVec readonly_indexes;
  friend bool operator==(const AddressTableLookup&, const AddressTableLookup&) = default;
};

struct VersionedMessage {
  std::optional<std::uint8_t> version;  // none for a legacy message, 0 for v0
  MessageHeader header;
  std::vector<Pubkey> static_account_keys;
  Hash recent_blockhash;
  std::vector<CompiledInstruction> instructions;
  std::vector<AddressTableLookup> address_table_lookups;  // v0 only
  friend bool operator==(const VersionedMessage&, const VersionedMessage&) = default;
};

struct VersionedTransaction {
  std::vector<Signature> signatures;
  VersionedMessage message;
  friend bool operator==(const VersionedTransaction&, const VersionedTransaction&) = default;
};

// The exact bytes that are signed.
ByteVec serialize_versioned_message(const VersionedMessage& m);
ByteVec serialize_versioned_transaction(const VersionedTransaction& tx);

// Errors are short texts ("transaction is truncated", "unsupported message version 1",
// "trailing bytes after transaction", ...). Every byte must be consumed.
std::expected<VersionedTransaction, std::string> parse_versioned_transaction(std::span<const std::uint8_t> bytes);
// Base64 (standard alphabet) form, as aggregators return it; bad base64 is an error too.
std::expected<VersionedTransaction, std::string> parse_versioned_transaction_base64(std::string_view text);

// Signs the message bytes with `keypair` and puts the signature into the slot of
// its own key among the message's signers; other slots stay as received. Rpc
// "Transaction has no signature slots" when there is none, and "Transaction does
// not ask for the signature of {key}" when the key signs for no slot.
std::expected<Signature, WalletError> sign_own_slot(VersionedTransaction& tx, const Keypair& keypair);

}  // namespace vorn_wallet
