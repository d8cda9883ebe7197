// The one error type of the wallet service. Each kind has a fixed display
// text: a prefix, followed for most kinds by the lower layer's own text (a
// DbError, WalletError or SwapError display text, or a short reason). The
// daemon hands to_string() to the client or agent unchanged.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vorn_service {

enum class ServiceErrorKind : std::uint8_t {
  // Wallet lifecycle
  LoadWallets,          // "Failed to load wallets: {db}"
  GenerateWallet,       // "Failed to generate wallet: {wallet}"
  ImportWallet,         // "Failed to import: {wallet}"
  InvalidBase58Key,     // "Invalid base58 private key: {reason}"
  EncryptionFailed,     // "Encryption failed: {wallet}"
  SaveWallet,           // "Failed to save wallet: {db}"
  DeleteWallet,         // "Failed to delete wallet: {db}"
  RenameWallet,         // "Failed to rename wallet: {db}"
  UpdatePin,            // "Failed to update pin: {db}"
  WalletNotFound,       // "Wallet not found"
  AmbiguousWalletName,  // "Wallet name is ambiguous: {reason}"
  SecretsRead,          // "DB error: {db}"
  WrongPassword,        // "Wrong password"
  UpdateSettings,       // "Failed to update settings: {db}"
  InvalidProtection,    // "Invalid protection level: {level}"
  SecretsNotFound,      // "Wallet secrets not found"
  Decrypt,              // "Decrypt: {wallet}"
  Encrypt,              // "Encrypt: {wallet}"
  ProtectionUpdate,     // "DB update: {db}"
  // Chain work
  WalletLocked,         // "Wallet is locked"
  InvalidKey,           // "Invalid key: {wallet}"
  InvalidKeypair,       // "Invalid keypair: {reason}"
  TaskFailed,           // "Task failed: {reason}"
  Rpc,                  // "RPC error: {wallet}"
  SendFailed,           // "Send failed: {wallet}"
  TokenSendFailed,      // "Token send failed: {wallet}"
  CloseFailed,          // "Close failed: {wallet}"
  AirdropFailed,        // "Airdrop failed: {wallet}"
  QuoteFailed,          // "Quote failed: {swap}"
  SwapBuildFailed,      // "Swap tx build failed: {swap}"
  SwapSendFailed,       // "Swap send failed: {wallet}"
  SwapRefused,          // "Swap refused: {what its transaction would move}"
  GetTransactions,      // "Failed to get transactions: {db}"
  InvalidAmount,        // "Invalid amount: {reason}"
  // Short-lived keys
  CreateSlk,            // "Failed to create SLK: {reason}"
  RevokeSlk,            // "Failed to revoke SLK: {reason}"
  DeleteSlk,            // "Failed to delete SLK: {reason}"
  LookupSlk,            // "Failed to look up SLK: {db}"
  ListSlks,             // "Failed to list SLKs: {db}"
  UsageHistory,         // "Failed to get usage history: {db}"
  SlkLookup,            // "SLK lookup failed: {db}"
  SlkUsage,             // "SLK usage not updated: {db}"
  SlkUsageRecord,       // "SLK usage not recorded: {db}"
  // Requests and contacts
  ApproveRequest,       // "Failed to approve request: {reason}"
  DenyRequest,          // "Failed to deny request: {reason}"
  DeleteRequest,        // "Failed to delete request: {db}"
  StoreRequest,         // "Failed to store request: {db}"
  RequestIdUsed,        // "Request id already used: {id}"
  TooManyWaiting,       // "Too many requests waiting for approval {(max N); try again later}"
  ListRequests,         // "Failed to list requests: {db}"
  CloseRequests,        // "Failed to close pending requests: {db}"
  RecordSignature,      // "Failed to record signature: {db}"
  AddContact,           // "Failed to add contact: {reason}"
  UpdateContact,        // "Failed to update contact: {reason}"
  DeleteContact,        // "Failed to delete contact: {reason}"
  ListContacts,         // "Failed to list address book: {db}"
  // Relay registration
  RelayNoCredential,    // "Relay registration needs an account credential, and none is configured"
  RelayUnreachable,     // "Relay registration failed: {reason}"
  RelayRefused,         // "Relay registration failed ({status}): {body}"
  RelayInvalidReply,    // "Invalid relay response: {reason}"
  RelayMissingCode,     // "Missing relay_code in response"
  RelayMissingSecret,   // "Missing relay_secret in response"
  RelaySaveRegistered,  // "Relay registered, but the settings were not saved: {reason}"
  RelaySaveUnregistered,  // "Relay unregistered, but the settings were not saved: {reason}"
};

struct ServiceError {
  ServiceErrorKind kind = ServiceErrorKind::TaskFailed;
  // The lower layer's text or the reason; empty for kinds with a whole fixed text.
  std::string detail;

  ServiceError() = default;
  explicit ServiceError(ServiceErrorKind k, std::string d = {}) : kind(k), detail(std::move(d)) {}

  // The text agents and humans see.
  std::string to_string() const;

  friend bool operator==(const ServiceError&, const ServiceError&) = default;
  // Compares the text agents and humans see.
  friend bool operator==(const ServiceError& e, std::string_view text) { return e.to_string() == text; }
};

std::ostream& operator<<(std::ostream& out, const ServiceError& e);

// The fixed part of a kind's text (the whole text for kinds without detail).
std::string_view prefix(ServiceErrorKind kind);

// An amount reader's "Invalid amount: ..." text as a typed error.
ServiceError invalid_amount(std::string_view reader_text);

}  // namespace vorn_service
