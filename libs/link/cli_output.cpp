/*
 * Turns the outcome of one agent request into standard-output text, standard-error text and an
 * exit status. render_outcome checks in order: a failed socket call goes to print_conn_error, and
 * a reply whose tag differs from the expected one, or any Error reply, goes to
 * print_error_response. Otherwise JSON mode prints the pretty JSON with the status text mode would
 * have given, and text mode picks the text_of overload for the reply's variant alternative. Each
 * text_of builds success text with status 0 or failure text with status 1, and json_status reuses
 * those overloads only for their status.
 */
#include "link/cli_output.hpp"

#include <fmt/format.h>

#include <type_traits>

#include "link/replies.hpp"

namespace vorn_link::cli {
namespace {

using zere_zover::McpResponse;

// Returns a reference into one of its arguments, so every fallback passed here is a namespace
// constant or a function-static string that outlives the result; a temporary fallback would leave
// it dangling.
const std::string& or_text(const std::optional<std::string>& v, const std::string& fallback) {
  return v ? *v : fallback;
}

// Shared text for failed results whose error field is absent.
const std::string kUnknownError = "Unknown error";

// Success text goes to standard output with status 0 and failure text to standard error with
// status 1; both render_outcome and json_status take their status from these.
Printed ok(std::string out) { return Printed{0, std::move(out), {}}; }
Printed failed(std::string err) { return Printed{1, {}, std::move(err)}; }

const char* yes_no(bool b) { return b ? "yes" : "no"; }

Printed text_of(const McpResponse::WalletList& r) {
  // An empty list still succeeds, with status 0 and a fixed line instead of a zero count.
  if (r.wallets.empty()) return ok("No wallets available.\n");
  std::string out = fmt::format("Found {} wallet(s):\n", r.wallets.size());
  for (const auto& w : r.wallets) {
    out += fmt::format("\n  [{}] {} ({})\n  Address: {}\n  Balance: {}\n", w.id, w.name, w.network, w.address,
                       w.balance);
  }
  return ok(std::move(out));
}

Printed text_of(const McpResponse::WalletAddress& r) {
  return ok(fmt::format("Receive address ({}):\n{}\n", r.network, r.address));
}

Printed text_of(const McpResponse::TransactionResult& r) {
  static const std::string na = "N/A";
  // The status follows the success field alone, so a reply that arrived but reports a failed
  // transaction still exits with 1; a success without a signature prints "N/A".
  if (r.success) return ok("Transaction successful!\nSignature: " + or_text(r.signature, na) + "\n");
  return failed("Transaction failed: " + or_text(r.error, kUnknownError) + "\n");
}

Printed text_of(const McpResponse::WalletDetails& r) {
  return ok(fmt::format("Wallet: {} [{}]\nNetwork: {}\nAddress: {}\n", r.name, r.short_id, r.network, r.address));
}

Printed text_of(const McpResponse::WalletBalance& r) {
  static const std::string unknown = "Unknown";
  std::string out = "SOL Balance: " + r.sol_balance + "\n";
  // With no tokens, the SOL line is followed by a fixed note and no token count header.
  if (r.tokens.empty()) return ok(out + "No SPL tokens.\n");
  out += fmt::format("\n{} token(s):\n", r.tokens.size());
  for (const auto& t : r.tokens) out += fmt::format("  {} : {} (mint: {})\n", or_text(t.symbol, unknown), t.balance, t.mint);
  return ok(std::move(out));
}

Printed text_of(const McpResponse::WalletTransactions& r) {
  if (r.transactions.empty()) return ok("No transactions found.\n");
  static const std::string sol = "SOL";
  static const std::string unknown = "unknown";
  // Compares the entries received with total_count, so a page of 10 from 42 reads "Showing 10 of
  // 42 transaction(s)".
  std::string out = fmt::format("Showing {} of {} transaction(s):\n", r.transactions.size(), r.total_count);
  for (const auto& t : r.transactions) {
    out += fmt::format("\n  {} {} {} {} -> {} [{}]\n  sig: {}\n", t.direction, t.amount, or_text(t.token_symbol, sol),
                       t.timestamp, or_text(t.counterparty, unknown), t.success ? "ok" : "FAILED", t.signature);
    if (t.memo) out += "  memo: " + *t.memo + "\n";
  }
  return ok(std::move(out));
}

Printed text_of(const McpResponse::TokenList& r) {
  if (r.tokens.empty()) return ok("No SPL tokens found in this wallet.\n");
  static const std::string unknown = "Unknown";
  std::string out = fmt::format("Found {} token(s):\n", r.tokens.size());
  for (const auto& t : r.tokens) {
    // The cast makes decimals print as a number even if its field is a character-sized type.
    out += fmt::format("\n  {} ({})\n  Mint: {}\n  Balance: {}\n  Decimals: {}\n", or_text(t.symbol, unknown),
                       or_text(t.name, unknown), t.mint, t.balance, static_cast<unsigned>(t.decimals));
  }
  return ok(std::move(out));
}

Printed text_of(const McpResponse::TokenTransactionResult& r) {
  static const std::string na = "N/A";
  if (r.success) return ok("Token transfer successful!\nMint: " + r.mint + "\nSignature: " + or_text(r.signature, na) + "\n");
  return failed("Token transfer failed: " + or_text(r.error, kUnknownError) + "\n");
}

Printed text_of(const McpResponse::SwapResult& r) {
  // Failure is checked first, so a failed swap prints none of its amounts or mints.
  if (!r.success) return failed("Swap failed: " + or_text(r.error, kUnknownError) + "\n");
  static const std::string unknown = "unknown";
  static const std::string question = "?";
  std::string out = "Swap successful!\nSignature: " + or_text(r.signature, unknown) + "\n";
  out += "Swapped: " + r.input_amount + " " + r.input_mint + " -> " + or_text(r.output_amount, question) + " " +
         r.output_mint + "\n";
  if (r.price_impact) out += "Price impact: " + *r.price_impact + "%\n";
  if (r.platform) out += "Platform: " + *r.platform + "\n";
  // A zero fee adds no line; any other value is shown through fee_percent_text.
  if (r.platform_fee_bps != 0) out += "Platform fee: " + fee_percent_text(r.platform_fee_bps) + "%\n";
  // A success's text says what the swap cost beyond its quote.
  if (r.error) out += *r.error + "\n";
  return ok(std::move(out));
}

Printed text_of(const McpResponse::SlkCreated& r) {
  // Denial is the only failing case; an approval without a token still exits 0.
  if (!r.approved) return failed("SLK DENIED: " + r.message + "\n");
  if (!r.token) return ok("SLK APPROVED but no token returned: " + r.message + "\n");
  return ok("SLK APPROVED: " + r.message + "\nToken: " + *r.token + "\n");
}

Printed text_of(const McpResponse::SlkInfo& r) {
  if (!r.found) return failed("SLK not found. The token may be invalid or expired.\n");
  if (!r.info) return ok("SLK found but no info returned.\n");
  const auto& i = *r.info;
  std::string out = fmt::format("SLK: {}\nStatus: {}\nValid from: {}\nValid until: {}\n", i.name, i.status,
                                i.valid_from, i.valid_until);
  // The budget line appears only with a total budget, and the remaining part is appended to that
  // same line only when present.
  if (i.total_budget) {
    out += "Budget: " + i.amount_used + " used of " + *i.total_budget + " total";
    if (i.remaining_budget) out += " (" + *i.remaining_budget + " remaining)";
    out += "\n";
  }
  if (i.max_amount_per_tx) out += "Max per tx: " + *i.max_amount_per_tx + "\n";
  out += "\nPermitted wallets:\n";
  for (const auto& w : i.wallets) out += fmt::format("  {} (id: {}, addr: {})\n", w.name, w.id, w.address);
  out += fmt::format("\nPermissions:\n  Balance: {}\n  Receive: {}\n  Send: {}\n  Sign: {}\n", yes_no(i.can_balance),
                     yes_no(i.can_receive), yes_no(i.can_send), yes_no(i.can_sign));
  if (!i.whitelist.empty()) {
    out += "\nWhitelist:\n";
    for (const auto& a : i.whitelist) out += "  " + a + "\n";
  }
  return ok(std::move(out));
}

Printed text_of(const McpResponse::SlkRevoked& r) {
  if (r.revoked) return ok("SLK revoked: " + r.message + "\n");
  return failed("SLK revocation failed: " + r.message + "\n");
}

Printed text_of(const McpResponse::AddressBookEntries& r) {
  if (r.contacts.empty()) return ok("Address book is empty.\n");
  std::string out = fmt::format("Address book ({} contact(s)):\n", r.contacts.size());
  for (const auto& c : r.contacts) {
    out += fmt::format("\n  [{}] {} ({})\n  Address: {}", c.id, c.name, c.network, c.address);
    if (c.memo) out += "\n  Memo: " + *c.memo;
    out += "\n";
  }
  return ok(std::move(out));
}

Printed text_of(const McpResponse::AddressBookEntry& r) {
  std::string out = fmt::format("Contact added (id: {}):\n  Name: {}\n  Address: {}\n  Network: {}\n", r.id, r.name,
                                r.address, r.network);
  if (r.memo) out += "  Memo: " + *r.memo + "\n";
  return ok(std::move(out));
}

// Reads only success and message, so both WalletConnect result types share one rendering.
template <class WcResult>
Printed wc_result_text(const WcResult& r) {
  if (r.success) return ok("OK: " + r.message + "\n");
  return failed("ERROR: " + r.message + "\n");
}

Printed text_of(const McpResponse::WcConnectResult& r) { return wc_result_text(r); }
Printed text_of(const McpResponse::WcDisconnectResult& r) { return wc_result_text(r); }

Printed text_of(const McpResponse::WcSessionList& r) {
  if (r.sessions.empty()) return ok("No active WalletConnect sessions.\n");
  std::string out = fmt::format("Active WalletConnect sessions ({}):\n", r.sessions.size());
  // Sessions are numbered from 1 in reply order, and each topic is shown through topic_prefix
  // followed by "...".
  std::size_t number = 1;
  for (const auto& s : r.sessions) {
    out += fmt::format("\n  {}. {} ({})\n  Wallet: {}\n  Topic: {}...\n", number++, s.peer_name, s.peer_url,
                       s.wallet_address, topic_prefix(s.topic));
  }
  return ok(std::move(out));
}

// The status a reply of the expected type gives in JSON mode: the same flags as
// in text mode.
int json_status(const McpResponse& reply) {
  // Types with a text_of overload get the status text mode would give, so a failed transfer is 1
  // in JSON mode too; the text built here is discarded. Types without an overload get 0.
  return std::visit(
      [](const auto& r) -> int {
        if constexpr (requires { text_of(r); }) {
          return text_of(r).status;
        } else {
          return 0;
        }
      },
      reply.kind);
}

}  // namespace

// Always status 0; callers that need another status overwrite it.
Printed print_json(const McpResponse& reply) { return ok(zere_zover::to_json_pretty(reply) + "\n"); }

Printed print_conn_error(const SocketError& error) { return failed(std::string(kConnErrorPrefix) + error.text + "\n"); }

Printed print_error_response(const McpResponse& reply, bool json) {
  if (json) {
    // In JSON mode even an error reply is printed whole on standard output, with the status forced
    // to 1.
    Printed p = print_json(reply);
    p.status = 1;
    return p;
  }
  // Only Error and SlkValidationError have their own wording; every other unexpected kind gets the
  // generic line.
  if (const auto* e = std::get_if<McpResponse::Error>(&reply.kind)) return failed("ERROR: " + e->message + "\n");
  if (const auto* v = std::get_if<McpResponse::SlkValidationError>(&reply.kind)) {
    return failed("SLK ERROR: " + v->error.message() + "\n");
  }
  return failed("ERROR: Unexpected response type\n");
}

Printed render_outcome(std::string_view expected, const SocketResult& outcome, bool json) {
  // A failed socket call is reported before any reply is examined.
  if (!outcome) return print_conn_error(outcome.error());
  const McpResponse& reply = *outcome;
  // The JSON form of the Error kind is "error", which no command expects.
  if (zere_zover::tag(reply) != expected || std::holds_alternative<McpResponse::Error>(reply.kind)) {
    return print_error_response(reply, json);
  }
  if (json) {
    Printed p = print_json(reply);
    p.status = json_status(reply);
    return p;
  }
  return std::visit(
      [&](const auto& r) -> Printed {
        if constexpr (requires { text_of(r); }) {
          return text_of(r);
        } else {
          // A reply with the expected tag but no text_of overload is still treated as unexpected
          // and ends with status 1.
          return print_error_response(reply, false);
        }
      },
      reply.kind);
}

}  // namespace vorn_link::cli
