// How an agent command shows each reply: the text on each stream and the exit
// status, in text mode and in JSON mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/cli_output.hpp"
#include "proto/mcp_response.hpp"

namespace {

using namespace vorn_link::cli;
using zere_zover::McpResponse;

// A reply line that fails to parse becomes a test failure with its error text, and an empty
// McpResponse is returned so the calling test still runs to its end.
McpResponse reply(const std::string& line) {
  auto r = zere_zover::mcp_response_from_text(line);
  EXPECT_TRUE(r.has_value()) << line << "\n" << (r ? "" : r.error().to_string());
  return r ? *r : McpResponse{};
}

// Holds one reply together with the whole text-mode result it must give; name is used only to
// label failures.
struct OutputCase {
  std::string name;
  std::string expected;  // the reply type the command waits for
  std::string line;      // the reply
  int status;            // text mode
  std::string out;
  std::string err;
};

// A shared wallet entry, repeated in the list case to show that a blank line separates entries.
const std::string kWallet =
    R"({"id":"ab12","name":"main","address":"Addr1","network":"Solana","balance":"1.500000000"})";
const std::string kToken = R"({"mint":"M1","symbol":"USDC","name":"USD Coin","balance":"2.5","decimals":6})";
// Token with null symbol and name, which both renderers show as "Unknown".
const std::string kBareToken = R"({"mint":"M2","symbol":null,"name":null,"balance":"7","decimals":0})";
// A key info with every field set; the Permissions section lists only balance, receive, send and
// sign, so the other flags, token lists and slippage are not shown in text mode.
const std::string kInfo =
    R"({"name":"bot","status":"Active","remaining_budget":"0.7","total_budget":"1.0","amount_used":"0.3",)"
    R"("valid_until":"2026-01-02T00:00:00+00:00","valid_from":"2026-01-01T00:00:00+00:00",)"
    R"("wallets":[{"id":"11111111-2222-4333-8444-555555555555","name":"main","address":"Addr1"}],)"
    R"("can_balance":true,"can_receive":false,"can_send":true,"can_sign":false,"can_swap":true,)"
    R"("can_send_tokens":true,"allowed_tokens":["TA"],"denied_tokens":["TD"],"token_constraints":{},)"
    R"("max_slippage_bps":50,"max_amount_per_tx":"0.1","whitelist":["W1","W2"]})";
// Null total budget and max per tx and empty lists: the Budget, Max per tx and Whitelist lines are
// left out, while the Permitted wallets heading still prints with no entries.
const std::string kSparseInfo =
    R"({"name":"k","status":"Expired","remaining_budget":"0.7","total_budget":null,"amount_used":"0",)"
    R"("valid_until":"u","valid_from":"f","wallets":[],"can_balance":false,"can_receive":true,)"
    R"("can_send":false,"can_sign":true,"max_amount_per_tx":null,"whitelist":[]})";

// Success goes to standard output with status 0. A failed send, token send or swap, a denied key,
// a key not found, a failed revocation and a failed pairing or disconnect go to standard error
// with status 1. A missing signature prints "N/A" for sends but "unknown" for swaps, and a missing
// error prints "Unknown error".
std::vector<OutputCase> cases() {
  // Fees are in basis points: 25 prints "0.25%" and 100 prints "1%", while a fee of 0 or a null
  // price impact or platform prints no line. Transaction timestamps print as raw numbers, a null
  // counterparty as "unknown", a null token symbol as SOL, and memo lines only when present. A
  // session topic prints its first 16 characters plus "...", and a 10-character topic still gets
  // "...". The last four cases are replies of another type than the one awaited.
  return {
      {"wallet list", "wallet_list", R"({"type":"wallet_list","request_id":"r","wallets":[)" + kWallet + "," +
                                         kWallet + "]}",
       0,
       "Found 2 wallet(s):\n\n  [ab12] main (Solana)\n  Address: Addr1\n  Balance: 1.500000000\n"
       "\n  [ab12] main (Solana)\n  Address: Addr1\n  Balance: 1.500000000\n",
       ""},
      {"no wallets", "wallet_list", R"({"type":"wallet_list","request_id":"r","wallets":[]})", 0,
       "No wallets available.\n", ""},
      {"receive", "wallet_address", R"({"type":"wallet_address","request_id":"r","address":"Addr1","network":"Solana"})",
       0, "Receive address (Solana):\nAddr1\n", ""},
      {"send ok", "transaction_result",
       R"({"type":"transaction_result","request_id":"r","success":true,"signature":"Sig","error":null})", 0,
       "Transaction successful!\nSignature: Sig\n", ""},
      {"send ok without signature", "transaction_result",
       R"({"type":"transaction_result","request_id":"r","success":true,"signature":null,"error":null})", 0,
       "Transaction successful!\nSignature: N/A\n", ""},
      {"send failed", "transaction_result",
       R"({"type":"transaction_result","request_id":"r","success":false,"signature":null,"error":"no funds"})", 1,
       "", "Transaction failed: no funds\n"},
      {"send failed without error", "transaction_result",
       R"({"type":"transaction_result","request_id":"r","success":false,"signature":null,"error":null})", 1, "",
       "Transaction failed: Unknown error\n"},
      {"details", "wallet_details",
       R"({"type":"wallet_details","request_id":"r","name":"main","short_id":"ab12","address":"Addr1","network":"Solana"})",
       0, "Wallet: main [ab12]\nNetwork: Solana\nAddress: Addr1\n", ""},
      {"balance with tokens", "wallet_balance",
       R"({"type":"wallet_balance","request_id":"r","sol_balance":"1.5","tokens":[)" + kToken + "," + kBareToken + "]}",
       0, "SOL Balance: 1.5\n\n2 token(s):\n  USDC : 2.5 (mint: M1)\n  Unknown : 7 (mint: M2)\n", ""},
      {"balance without tokens", "wallet_balance",
       R"({"type":"wallet_balance","request_id":"r","sol_balance":"0.000000000","tokens":[]})", 0,
       "SOL Balance: 0.000000000\nNo SPL tokens.\n", ""},
      {"transactions", "wallet_transactions",
       R"({"type":"wallet_transactions","request_id":"r","total_count":40,"transactions":[)"
       R"({"signature":"S1","timestamp":-3,"direction":"Sent","amount":"0.5","counterparty":"C","token_mint":null,)"
       R"("token_symbol":null,"memo":"rent","success":true},)"
       R"({"signature":"S2","timestamp":1700000000,"direction":"Received","amount":"2","counterparty":null,)"
       R"("token_mint":"M","token_symbol":"USDC","memo":null,"success":false}]})",
       0,
       "Showing 2 of 40 transaction(s):\n\n  Sent 0.5 SOL -3 -> C [ok]\n  sig: S1\n  memo: rent\n"
       "\n  Received 2 USDC 1700000000 -> unknown [FAILED]\n  sig: S2\n",
       ""},
      {"no transactions", "wallet_transactions",
       R"({"type":"wallet_transactions","request_id":"r","transactions":[],"total_count":0})", 0,
       "No transactions found.\n", ""},
      {"token list", "token_list", R"({"type":"token_list","request_id":"r","tokens":[)" + kToken + "," + kBareToken + "]}",
       0,
       "Found 2 token(s):\n\n  USDC (USD Coin)\n  Mint: M1\n  Balance: 2.5\n  Decimals: 6\n"
       "\n  Unknown (Unknown)\n  Mint: M2\n  Balance: 7\n  Decimals: 0\n",
       ""},
      {"no tokens", "token_list", R"({"type":"token_list","request_id":"r","tokens":[]})", 0,
       "No SPL tokens found in this wallet.\n", ""},
      {"token send ok", "token_transaction_result",
       R"({"type":"token_transaction_result","request_id":"r","success":true,"signature":null,"error":null,"mint":"M"})",
       0, "Token transfer successful!\nMint: M\nSignature: N/A\n", ""},
      {"token send failed", "token_transaction_result",
       R"({"type":"token_transaction_result","request_id":"r","success":false,"signature":null,"error":"e","mint":"M"})",
       1, "", "Token transfer failed: e\n"},
      {"swap plain", "swap_result",
       R"({"type":"swap_result","request_id":"r","success":true,"signature":null,"error":null,"input_mint":"SOL",)"
       R"("output_mint":"USDC","input_amount":"1.5","output_amount":null,"price_impact":null,"platform":null,"platform_fee_bps":0})",
       0, "Swap successful!\nSignature: unknown\nSwapped: 1.5 SOL -> ? USDC\n", ""},
      {"swap full", "swap_result",
       R"({"type":"swap_result","request_id":"r","success":true,"signature":"S","error":null,"input_mint":"SOL",)"
       R"("output_mint":"USDC","input_amount":"1.5","output_amount":"210.3","price_impact":"0.01","platform":"jupiter","platform_fee_bps":25})",
       0,
       "Swap successful!\nSignature: S\nSwapped: 1.5 SOL -> 210.3 USDC\nPrice impact: 0.01%\nPlatform: jupiter\n"
       "Platform fee: 0.25%\n",
       ""},
      {"swap fee 100", "swap_result",
       R"({"type":"swap_result","request_id":"r","success":true,"signature":"S","error":null,"input_mint":"A",)"
       R"("output_mint":"B","input_amount":"1","output_amount":"2","price_impact":null,"platform":null,"platform_fee_bps":100})",
       0, "Swap successful!\nSignature: S\nSwapped: 1 A -> 2 B\nPlatform fee: 1%\n", ""},
      {"swap failed", "swap_result",
       R"({"type":"swap_result","request_id":"r","success":false,"signature":null,"error":null,"input_mint":"A",)"
       R"("output_mint":"B","input_amount":"1","output_amount":null,"price_impact":null,"platform":null,"platform_fee_bps":0})",
       1, "", "Swap failed: Unknown error\n"},
      {"key approved", "slk_created",
       R"({"type":"slk_created","request_id":"r","token":"slk_T","approved":true,"message":"ok"})", 0,
       "SLK APPROVED: ok\nToken: slk_T\n", ""},
      {"key approved without token", "slk_created",
       R"({"type":"slk_created","request_id":"r","token":null,"approved":true,"message":"ok"})", 0,
       "SLK APPROVED but no token returned: ok\n", ""},
      {"key denied", "slk_created",
       R"({"type":"slk_created","request_id":"r","token":null,"approved":false,"message":"Denied by user"})", 1, "",
       "SLK DENIED: Denied by user\n"},
      {"key info", "slk_info", R"({"type":"slk_info","request_id":"r","found":true,"info":)" + kInfo + "}", 0,
       "SLK: bot\nStatus: Active\nValid from: 2026-01-01T00:00:00+00:00\nValid until: 2026-01-02T00:00:00+00:00\n"
       "Budget: 0.3 used of 1.0 total (0.7 remaining)\nMax per tx: 0.1\n"
       "\nPermitted wallets:\n  main (id: 11111111-2222-4333-8444-555555555555, addr: Addr1)\n"
       "\nPermissions:\n  Balance: yes\n  Receive: no\n  Send: yes\n  Sign: no\n"
       "\nWhitelist:\n  W1\n  W2\n",
       ""},
      {"key info without budget", "slk_info",
       R"({"type":"slk_info","request_id":"r","found":true,"info":)" + kSparseInfo + "}", 0,
       "SLK: k\nStatus: Expired\nValid from: f\nValid until: u\n\nPermitted wallets:\n"
       "\nPermissions:\n  Balance: no\n  Receive: yes\n  Send: no\n  Sign: yes\n",
       ""},
      {"key found without info", "slk_info", R"({"type":"slk_info","request_id":"r","found":true,"info":null})", 0,
       "SLK found but no info returned.\n", ""},
      {"key not found", "slk_info", R"({"type":"slk_info","request_id":"r","found":false,"info":null})", 1, "",
       "SLK not found. The token may be invalid or expired.\n"},
      {"revoked", "slk_revoked", R"({"type":"slk_revoked","request_id":"r","revoked":true,"message":"gone"})", 0,
       "SLK revoked: gone\n", ""},
      {"not revoked", "slk_revoked", R"({"type":"slk_revoked","request_id":"r","revoked":false,"message":"no"})", 1,
       "", "SLK revocation failed: no\n"},
      {"contacts", "address_book_entries",
       R"({"type":"address_book_entries","request_id":"r","contacts":[{"id":-4,"name":"ex","address":"A","network":"solana","memo":"hot"},)"
       R"({"id":7,"name":"b","address":"B","network":"eth","memo":null}]})",
       0,
       "Address book (2 contact(s)):\n\n  [-4] ex (solana)\n  Address: A\n  Memo: hot\n\n  [7] b (eth)\n  Address: B\n",
       ""},
      {"no contacts", "address_book_entries", R"({"type":"address_book_entries","request_id":"r","contacts":[]})", 0,
       "Address book is empty.\n", ""},
      {"contact added", "address_book_entry",
       R"({"type":"address_book_entry","request_id":"r","id":3,"name":"ex","address":"A","network":"solana","memo":"m"})",
       0, "Contact added (id: 3):\n  Name: ex\n  Address: A\n  Network: solana\n  Memo: m\n", ""},
      {"contact added without memo", "address_book_entry",
       R"({"type":"address_book_entry","request_id":"r","id":3,"name":"ex","address":"A","network":"solana","memo":null})",
       0, "Contact added (id: 3):\n  Name: ex\n  Address: A\n  Network: solana\n", ""},
      {"paired", "wc_connect_result", R"({"type":"wc_connect_result","request_id":"r","success":true,"message":"Pairing started"})",
       0, "OK: Pairing started\n", ""},
      {"pairing failed", "wc_connect_result",
       R"({"type":"wc_connect_result","request_id":"r","success":false,"message":"bad uri"})", 1, "",
       "ERROR: bad uri\n"},
      {"disconnected", "wc_disconnect_result",
       R"({"type":"wc_disconnect_result","request_id":"r","success":true,"message":"bye"})", 0, "OK: bye\n", ""},
      {"disconnect failed", "wc_disconnect_result",
       R"({"type":"wc_disconnect_result","request_id":"r","success":false,"message":"none"})", 1, "",
       "ERROR: none\n"},
      {"sessions", "wc_session_list",
       R"({"type":"wc_session_list","request_id":"r","sessions":[)"
       R"({"topic":"0123456789abcdef0123","peer_name":"Jupiter","peer_url":"https://jup.ag","wallet_address":"Addr1","expiry":1,"created_at":0},)"
       R"({"topic":"0123456789","peer_name":"X","peer_url":"u","wallet_address":"A2","expiry":1,"created_at":0}]})",
       0,
       "Active WalletConnect sessions (2):\n\n  1. Jupiter (https://jup.ag)\n  Wallet: Addr1\n  Topic: 0123456789abcdef...\n"
       "\n  2. X (u)\n  Wallet: A2\n  Topic: 0123456789...\n",
       ""},
      {"no sessions", "wc_session_list", R"({"type":"wc_session_list","request_id":"r","sessions":[]})", 0,
       "No active WalletConnect sessions.\n", ""},
      // Replies of another type than the command expects.
      {"error reply", "transaction_result", R"({"type":"error","request_id":"r","message":"Request denied by user"})",
       1, "", "ERROR: Request denied by user\n"},
      {"key error", "wallet_list",
       R"({"type":"slk_validation_error","request_id":"r","error":{"code":"TOKEN_NOT_FOUND"}})", 1, "",
       "SLK ERROR: SLK token not found\n"},
      {"other reply", "transaction_result", R"({"type":"wallet_list","request_id":"r","wallets":[]})", 1, "",
       "ERROR: Unexpected response type\n"},
      {"disconnect answered as connect", "wc_disconnect_result",
       R"({"type":"wc_connect_result","request_id":"r","success":true,"message":"m"})", 1, "",
       "ERROR: Unexpected response type\n"},
  };
}

// render_outcome gets the awaited type, the parsed reply and false for text mode, and its Printed
// result must equal status, out and err exactly.
TEST(CliOutput, TextModeRendersEachReplyWithItsStatus) {
  for (const auto& c : cases()) {
    const Printed p = render_outcome(c.expected, reply(c.line), false);
    EXPECT_EQ(p, (Printed{c.status, c.out, c.err})) << c.name << "\n" << p.out << p.err;
  }
}

// In JSON mode even error replies and replies of the wrong type print whole, as to_json_pretty
// plus a newline, with nothing on standard error.
TEST(CliOutput, JsonModePrintsEveryReplyWholeOnStandardOutput) {
  for (const auto& c : cases()) {
    const McpResponse r = reply(c.line);
    const Printed p = render_outcome(c.expected, r, true);
    EXPECT_EQ(p.out, zere_zover::to_json_pretty(r) + "\n") << c.name;
    EXPECT_TRUE(p.err.empty()) << c.name;
    // The status is as in text mode, an unknown key included.
    EXPECT_EQ(p.status, c.status) << c.name;
  }
}

// Keys keep the reply's order with type first, each level indents two more spaces with one key per
// line, and an empty array stays "[]" on its key's line.
TEST(CliOutput, JsonIsIndentedByTwoSpacesWithTheTypeFirst) {
  const auto p = print_json(reply(R"({"type":"wallet_list","request_id":"r","wallets":[)" + kWallet + "]}"));
  EXPECT_EQ(p.out,
            "{\n"
            "  \"type\": \"wallet_list\",\n"
            "  \"request_id\": \"r\",\n"
            "  \"wallets\": [\n"
            "    {\n"
            "      \"id\": \"ab12\",\n"
            "      \"name\": \"main\",\n"
            "      \"address\": \"Addr1\",\n"
            "      \"network\": \"Solana\",\n"
            "      \"balance\": \"1.500000000\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_EQ(print_json(reply(R"({"type":"wc_session_list","request_id":"r","sessions":[]})")).out,
            "{\n  \"type\": \"wc_session_list\",\n  \"request_id\": \"r\",\n  \"sessions\": []\n}\n");
}

TEST(CliOutput, ConnectionFailuresGoToStandardErrorInBothModes) {
  // SocketResult holds either a reply or a SocketError, so an unexpected value stands for a
  // connection that failed before any reply.
  const vorn_link::SocketResult failure = std::unexpected(vorn_link::SocketError{"No such file or directory (os error 2)"});
  // JSON mode has no reply to print here, so both modes give the same plain text on standard error
  // with status 1, the socket's message following the fixed prefix.
  for (bool json : {false, true}) {
    const Printed p = render_outcome("wallet_list", failure, json);
    EXPECT_EQ(p, (Printed{1, "", "ERROR: Could not reach VORN TUI: No such file or directory (os error 2)\n"}));
  }
}

// In JSON mode an error reply goes to standard output as JSON, with a null request_id kept as
// null, while the status stays 1.
TEST(CliOutput, ErrorRepliesInJsonModeGoToStandardOutputWithStatus1) {
  const Printed p = print_error_response(reply(R"({"type":"error","request_id":null,"message":"bad"})"), true);
  EXPECT_EQ(p, (Printed{1, "{\n  \"type\": \"error\",\n  \"request_id\": null,\n  \"message\": \"bad\"\n}\n", ""}));
}

}  // namespace
