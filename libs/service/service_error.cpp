/*
 * Turns each ServiceErrorKind into the fixed text that opens its message, and builds the full
 * message by appending the error's detail to that text. to_string and operator<< both get their
 * text from prefix, so the wording of every message is set in one switch. invalid_amount takes
 * text that already starts with the InvalidAmount prefix and makes a typed error from it without
 * repeating the prefix.
 */
#include "service/service_error.hpp"

#include <ostream>

namespace vorn_service {

// Every enumerator has its own case. Kinds whose whole message is fixed (WalletNotFound,
// WrongPassword, WalletLocked, SecretsNotFound, RelayNoCredential, RelayMissingCode,
// RelayMissingSecret) return text with no trailing separator, so their detail is expected to be
// empty.
std::string_view prefix(ServiceErrorKind kind) {
  using K = ServiceErrorKind;
  switch (kind) {
    case K::LoadWallets: return "Failed to load wallets: ";
    case K::GenerateWallet: return "Failed to generate wallet: ";
    case K::ImportWallet: return "Failed to import: ";
    case K::InvalidBase58Key: return "Invalid base58 private key: ";
    case K::EncryptionFailed: return "Encryption failed: ";
    case K::SaveWallet: return "Failed to save wallet: ";
    case K::DeleteWallet: return "Failed to delete wallet: ";
    case K::RenameWallet: return "Failed to rename wallet: ";
    case K::UpdatePin: return "Failed to update pin: ";
    case K::WalletNotFound: return "Wallet not found";
    case K::AmbiguousWalletName: return "Wallet name is ambiguous: ";
    case K::SecretsRead: return "DB error: ";
    case K::WrongPassword: return "Wrong password";
    case K::UpdateSettings: return "Failed to update settings: ";
    case K::InvalidProtection: return "Invalid protection level: ";
    case K::SecretsNotFound: return "Wallet secrets not found";
    case K::Decrypt: return "Decrypt: ";
    case K::Encrypt: return "Encrypt: ";
    case K::ProtectionUpdate: return "DB update: ";
    case K::WalletLocked: return "Wallet is locked";
    case K::InvalidKey: return "Invalid key: ";
    case K::InvalidKeypair: return "Invalid keypair: ";
    case K::TaskFailed: return "Task failed: ";
    case K::Rpc: return "RPC error: ";
    case K::SendFailed: return "Send failed: ";
    case K::TokenSendFailed: return "Token send failed: ";
    case K::CloseFailed: return "Close failed: ";
    case K::AirdropFailed: return "Airdrop failed: ";
    case K::QuoteFailed: return "Quote failed: ";
    case K::SwapBuildFailed: return "Swap tx build failed: ";
    case K::SwapSendFailed: return "Swap send failed: ";
    case K::SwapRefused: return "Swap refused: ";
    case K::GetTransactions: return "Failed to get transactions: ";
    case K::InvalidAmount: return "Invalid amount: ";
    case K::CreateSlk: return "Failed to create SLK: ";
    case K::RevokeSlk: return "Failed to revoke SLK: ";
    case K::DeleteSlk: return "Failed to delete SLK: ";
    case K::LookupSlk: return "Failed to look up SLK: ";
    case K::ListSlks: return "Failed to list SLKs: ";
    case K::UsageHistory: return "Failed to get usage history: ";
    case K::SlkLookup: return "SLK lookup failed: ";
    case K::SlkUsage: return "SLK usage not updated: ";
    case K::SlkUsageRecord: return "SLK usage not recorded: ";
    case K::ApproveRequest: return "Failed to approve request: ";
    case K::DenyRequest: return "Failed to deny request: ";
    case K::DeleteRequest: return "Failed to delete request: ";
    case K::StoreRequest: return "Failed to store request: ";
    case K::RequestIdUsed: return "Request id already used: ";
    // This text ends in a bare space with no colon, because the detail added after it continues
    // the sentence.
    case K::TooManyWaiting: return "Too many requests waiting for approval ";
    case K::ListRequests: return "Failed to list requests: ";
    case K::CloseRequests: return "Failed to close pending requests: ";
    case K::RecordSignature: return "Failed to record signature: ";
    case K::AddContact: return "Failed to add contact: ";
    case K::UpdateContact: return "Failed to update contact: ";
    case K::DeleteContact: return "Failed to delete contact: ";
    case K::ListContacts: return "Failed to list address book: ";
    case K::RelayNoCredential:
      return "Relay registration needs an account credential, and none is configured";
    case K::RelayUnreachable: return "Relay registration failed: ";
    // The open parenthesis is closed by the detail, which carries the status, the closing
    // parenthesis and the reply body.
    case K::RelayRefused: return "Relay registration failed (";
    case K::RelayInvalidReply: return "Invalid relay response: ";
    case K::RelayMissingCode: return "Missing relay_code in response";
    case K::RelayMissingSecret: return "Missing relay_secret in response";
    case K::RelaySaveRegistered: return "Relay registered, but the settings were not saved: ";
    case K::RelaySaveUnregistered: return "Relay unregistered, but the settings were not saved: ";
  }
  // Reached only when kind holds a value outside the enumerators, for example one cast from an
  // out-of-range uint8_t. to_string then returns the detail alone.
  return "";
}

// For example, SaveWallet with detail "disk full" gives "Failed to save wallet: disk full".
std::string ServiceError::to_string() const {
  std::string out(prefix(kind));
  out += detail;
  return out;
}

std::ostream& operator<<(std::ostream& out, const ServiceError& e) { return out << e.to_string(); }

// Strips the prefix once, so to_string gives back the reader's own text. For example, "Invalid
// amount: too many decimals" gets detail "too many decimals", and to_string rebuilds the same
// text. Text that does not start with the prefix is kept whole, and to_string then puts the prefix
// in front of it.
ServiceError invalid_amount(std::string_view reader_text) {
  const std::string_view head = prefix(ServiceErrorKind::InvalidAmount);
  if (reader_text.starts_with(head)) reader_text.remove_prefix(head.size());
  return ServiceError(ServiceErrorKind::InvalidAmount, std::string(reader_text));
}

}  // namespace vorn_service
