/*
 * Turns each expected daemon response into the one text a tool call hands back to the agent, and
 * words every other outcome while logging it. The success renderers only build strings: an
 * optional field falls back to a fixed word through or_text, an empty list gets a one-line text of
 * its own, and counts come from list sizes. other_outcome_reply is what reply_for in the header
 * falls back on whenever the outcome is not the expected variant.
 */
#include "link/replies.hpp"

#include <fmt/format.h>

namespace vorn_link {
namespace {

// Returns a reference, not a copy, so the fallback must outlive every use of the result; each
// caller passes a function-local static string, never a temporary.
const std::string& or_text(const std::optional<std::string>& v, const std::string& fallback) {
  return v ? *v : fallback;
}

std::string yes_no(bool b) { return b ? "yes" : "no"; }

}  // namespace

// An empty list gets its own sentence instead of "Found 0 wallet(s)"; otherwise a count header and
// one indented block per wallet, each opened by a blank line.
std::string wallet_list_reply(const McpResponse::WalletList& r) {
  if (r.wallets.empty()) return "No wallets available.";
  std::string out = fmt::format("Found {} wallet(s):\n", r.wallets.size());
  for (const auto& w : r.wallets) {
    out +=
        fmt::format("\n- [{}] {} ({}):\n  Address: {}\n  Balance: {}\n", w.id, w.name, w.network, w.address, w.balance);
  }
  return out;
}

std::string wallet_balance_reply(const McpResponse::WalletBalance& r) {
  // The balance line is in both results; the token header appears only when at least one token is
  // listed.
  std::string out = "SOL Balance: " + r.sol_balance + "\n";
  if (r.tokens.empty()) return out + "No SPL tokens.";
  out += fmt::format("\n{} token(s):", r.tokens.size());
  static const std::string unknown = "Unknown";
  for (const auto& t : r.tokens) {
    out += fmt::format("\n- {} : {} (mint: {})", or_text(t.symbol, unknown), t.balance, t.mint);
  }
  return out;
}

std::string wallet_details_reply(const McpResponse::WalletDetails& r) {
  return fmt::format("Wallet: {} [{}]\nNetwork: {}\nAddress: {}", r.name, r.short_id, r.network, r.address);
}

std::string wallet_receive_reply(const McpResponse::WalletAddress& r) {
  return fmt::format("Receive address ({}):\n{}", r.network, r.address);
}

std::string token_list_reply(const McpResponse::TokenList& r) {
  if (r.tokens.empty()) return "No SPL tokens found in this wallet.";
  static const std::string unknown = "Unknown";
  std::string out = fmt::format("Found {} token(s):\n", r.tokens.size());
  for (const auto& t : r.tokens) {
    out += fmt::format("\n- {} ({}):\n  Mint: {}\n  Balance: {}\n  Decimals: {}\n", or_text(t.symbol, unknown),
                       or_text(t.name, unknown), t.mint, t.balance, static_cast<unsigned>(t.decimals));
  }
  return out;
}

std::string transactions_reply(const McpResponse::WalletTransactions& r) {
  if (r.transactions.empty()) return "No transactions found.";
  static const std::string sol = "SOL";
  static const std::string unknown = "unknown";
  // The count shown is the list's size against the daemon's total, e.g. "Showing 10 of 42
  // transaction(s)".
  std::string out = fmt::format("Showing {} of {} transaction(s):\n", r.transactions.size(), r.total_count);
  for (const auto& t : r.transactions) {
    // A token transfer names its token by symbol, else by mint; only a transfer without a mint is SOL.
    const std::string& unit = t.token_symbol ? *t.token_symbol : or_text(t.token_mint, sol);
    // Each entry is a line of direction, amount, unit, timestamp, counterparty (or "unknown") and
    // an ok/FAILED mark, then the signature on its own line; a memo line follows only when there
    // is one.
    out += fmt::format("\n- {} {} {} {} -> {} [{}]\n  sig: {}", t.direction, t.amount, unit,
                       t.timestamp, or_text(t.counterparty, unknown), t.success ? "ok" : "FAILED", t.signature);
    if (t.memo) out += "\n  memo: " + *t.memo;
  }
  return out;
}

std::string address_book_list_reply(const McpResponse::AddressBookEntries& r) {
  if (r.contacts.empty()) return "Address book is empty.";
  std::string out = fmt::format("Address book ({} contact(s)):\n", r.contacts.size());
  for (const auto& c : r.contacts) {
    out += fmt::format("\n- [{}] {} ({})\n  Address: {}", c.id, c.name, c.network, c.address);
    if (c.memo) out += "\n  Memo: " + *c.memo;
  }
  return out;
}

std::string address_book_add_reply(const McpResponse::AddressBookEntry& r) {
  std::string out = fmt::format("Contact added (id: {}):\n  Name: {}\n  Address: {}\n  Network: {}", r.id, r.name,
                                r.address, r.network);
  if (r.memo) out += "\n  Memo: " + *r.memo;
  return out;
}

std::string send_reply(const McpResponse::TransactionResult& r) {
  static const std::string na = "N/A";
  static const std::string unknown = "Unknown error";
  // A success prints its signature, or "N/A" if none came; a failure returns only its error, so a
  // failed transfer never shows a signature.
  if (r.success) return "Transaction successful!\nSignature: " + or_text(r.signature, na);
  return "Transaction failed: " + or_text(r.error, unknown);
}

std::string token_send_reply(const McpResponse::TokenTransactionResult& r) {
  static const std::string na = "N/A";
  static const std::string unknown = "Unknown error";
  if (r.success) return "Token transfer successful!\nMint: " + r.mint + "\nSignature: " + or_text(r.signature, na);
  return "Token transfer failed: " + or_text(r.error, unknown);
}

// Divides by 100 in floating point and lets fmt print the shortest form: 50 -> "0.5", 125 ->
// "1.25", 100 -> "1".
std::string fee_percent_text(std::uint16_t bps) { return fmt::format("{}", static_cast<double>(bps) / 100.0); }

std::string swap_reply(const McpResponse::SwapResult& r) {
  static const std::string unknown_error = "Unknown error";
  if (!r.success) return "Swap failed: " + or_text(r.error, unknown_error);
  static const std::string unknown = "unknown";
  static const std::string question = "?";
  std::string out = "Swap successful!\nSignature: " + or_text(r.signature, unknown);
  // A missing output amount shows as "?" and a missing signature as "unknown", so the text keeps
  // its shape when the daemon leaves them out.
  out += "\nSwapped: " + r.input_amount + " " + r.input_mint + " -> " + or_text(r.output_amount, question) + " " +
         r.output_mint;
  if (r.price_impact) out += "\nPrice impact: " + *r.price_impact + "%";
  if (r.platform) out += "\nPlatform: " + *r.platform;
  if (r.platform_fee_bps != 0) out += "\nPlatform fee: " + fee_percent_text(r.platform_fee_bps) + "%";
  // A success's text says what the swap cost beyond its quote.
  if (r.error) out += "\n" + *r.error;
  return out;
}

std::string slk_revoke_reply(const McpResponse::SlkRevoked& r) {
  return (r.revoked ? "SLK revoked: " : "SLK revocation failed: ") + r.message;
}

std::string request_slk_reply(const McpResponse::SlkCreated& r) {
  // Checked in order: refused, approved without a token, approved with one; only the last puts the
  // token into the returned text.
  if (!r.approved) return "SLK DENIED: " + r.message;
  if (!r.token) return "SLK APPROVED but no token returned: " + r.message;
  return "SLK APPROVED: " + r.message + "\nToken: " + *r.token +
         "\n\nUse this token in the 'slk' field of wallet_receive or wallet_send for autonomous execution.";
}

std::string slk_info_reply(const McpResponse::SlkInfo& r) {
  if (!r.found) return "SLK not found. The token may be invalid or expired.";
  if (!r.info) return "SLK found but no info returned.";
  const auto& i = *r.info;
  std::string out;
  out += "SLK: " + i.name + "\n";
  out += "Status: " + i.status + "\n";
  out += "Valid from: " + i.valid_from + "\n";
  out += "Valid until: " + i.valid_until + "\n";
  out += "\n";
  // The budget line appears only with a total budget, and the remainder only inside it: used 1.5,
  // total 10, remaining 8.5 gives "Budget: 1.5 used of 10 total (8.5 remaining)".
  if (i.total_budget) {
    out += "Budget: " + i.amount_used + " used of " + *i.total_budget + " total";
    if (i.remaining_budget) out += " (" + *i.remaining_budget + " remaining)";
    out += "\n";
  }
  if (i.max_amount_per_tx) out += "Max per tx: " + *i.max_amount_per_tx + "\n";
  out += "\n";
  out += "Permitted wallets:\n";
  for (const auto& w : i.wallets) out += "  - " + w.name + " (id: " + w.id + ", addr: " + w.address + ")\n";
  out += "\nPermissions:\n";
  out += "  - Balance: " + yes_no(i.can_balance) + "\n";
  out += "  - Receive: " + yes_no(i.can_receive) + "\n";
  out += "  - Send: " + yes_no(i.can_send) + "\n";
  out += "  - Sign: " + yes_no(i.can_sign) + "\n";
  out += "  - Send tokens: " + yes_no(i.can_send_tokens) + "\n";
  out += "  - Swap: " + yes_no(i.can_swap) + "\n";
  // Each list section below is printed only when non-empty, so no empty heading appears.
  if (!i.allowed_tokens.empty()) {
    out += "\nAllowed tokens (only these):\n";
    for (const auto& m : i.allowed_tokens) out += "  - " + m + "\n";
  }
  if (!i.denied_tokens.empty()) {
    out += "\nDenied tokens (blocked):\n";
    for (const auto& m : i.denied_tokens) out += "  - " + m + "\n";
  }
  if (!i.token_constraints.empty()) {
    static const std::string unlimited = "unlimited";
    out += "\nToken constraints:\n";
    for (const auto& [mint, c] : i.token_constraints) {
      out += "  - " + mint + " max/tx: " + or_text(c.max_amount_per_tx, unlimited) +
             " budget: " + or_text(c.total_budget, unlimited) + "\n";
    }
  }
  if (!i.whitelist.empty()) {
    out += "\nWhitelist:\n";
    for (const auto& a : i.whitelist) out += "  - " + a + "\n";
  }
  return out;
}

std::string wc_connect_reply(const McpResponse::WcConnectResult& r) {
  return (r.success ? "OK: " : "ERROR: ") + r.message;
}

std::string wc_disconnect_reply(const McpResponse::WcDisconnectResult& r) {
  return (r.success ? "OK: " : "ERROR: ") + r.message;
}

std::string topic_prefix(std::string_view topic) {
  // topic[n] is read only when the topic is longer than 16 bytes, so n stays inside it; a 2-byte
  // character at bytes 15-16 makes byte 16 a continuation byte, n drops to 15 and the prefix is 15
  // bytes.
  std::size_t n = std::min<std::size_t>(16, topic.size());
  // Step back over continuation bytes so that no character is cut in two.
  if (n < topic.size()) {
    while (n > 0 && (static_cast<unsigned char>(topic[n]) & 0xC0) == 0x80) --n;
  }
  return std::string(topic.substr(0, n));
}

std::string wc_sessions_reply(const McpResponse::WcSessionList& r) {
  if (r.sessions.empty()) return "No active WalletConnect sessions.";
  std::string out = fmt::format("Active WalletConnect sessions ({}):\n", r.sessions.size());
  std::size_t number = 1;
  for (const auto& s : r.sessions) {
    out += fmt::format("\n{}. {} ({})\n   Wallet: {}\n   Topic: {}...\n", number++, s.peer_name, s.peer_url,
                       s.wallet_address, topic_prefix(s.topic));
  }
  return out;
}

std::string other_outcome_reply(const SocketResult& outcome, const ToolEvents& ev) {
  auto emit = [&](const std::string& message) { log::error_with(log::kTools, message, ev.error_fields); };
  // Cases are tried in order: failed exchange, error response, key validation error (only for
  // tools marked keyed, others fall through), then anything else; each path logs one error event
  // with the tool's fields.
  if (!outcome) {
    emit((ev.for_swap ? "Failed to communicate with TUI for swap: " : "Failed to communicate with TUI: ") +
         outcome.error().text);
    return std::string(kUnreachablePrefix) + outcome.error().text;
  }
  if (const auto* e = std::get_if<McpResponse::Error>(&outcome->kind)) {
    emit((ev.for_swap ? "TUI error for swap: " : "TUI error: ") + e->message);
    return "ERROR: " + e->message;
  }
  if (ev.keyed) {
    if (const auto* v = std::get_if<McpResponse::SlkValidationError>(&outcome->kind)) {
      const std::string text = v->error.message();
      emit((ev.for_swap ? "SLK validation error for swap: " : "SLK validation error: ") + text);
      return "SLK ERROR: " + text;
    }
  }
  emit(std::string(ev.unexpected_message));
  return std::string(kUnexpectedReply);
}

}  // namespace vorn_link
