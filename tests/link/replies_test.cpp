// The exact texts an agent reads back from each tool.
#include "link/replies.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vorn_link;
using zere_zover::AddressBookContact;
using zere_zover::TokenInfo;
using zere_zover::TxRecord;
using zere_zover::WalletInfo;
using zere_zover::WcSessionData;

TEST(WalletQueryReplies, ListsAndBalances) {
  // An empty list ({}) gets a fixed sentence. Otherwise there is a count header, then one block
  // per wallet (id in brackets, name, network, address, balance), with a blank line before each
  // block and a line feed after the last one.
  EXPECT_EQ(wallet_list_reply({}), "No wallets available.");
  McpResponse::WalletList list{"r",
                               {WalletInfo{"a1b2", "Main", "Addr1", "Solana", "1.500000000"},
                                WalletInfo{"c3d4", "Side", "Addr2", "Solana", "0.000000000"}}};
  EXPECT_EQ(wallet_list_reply(list),
            "Found 2 wallet(s):\n\n- [a1b2] Main (Solana):\n  Address: Addr1\n  Balance: 1.500000000\n"
            "\n- [c3d4] Side (Solana):\n  Address: Addr2\n  Balance: 0.000000000\n");

  // With no tokens, a single line follows the SOL balance. With tokens, a blank line and a count
  // come first, then one line per token. The second token has no symbol and no name, so "Unknown"
  // stands in for its symbol; decimals are not shown in this reply.
  EXPECT_EQ(wallet_balance_reply({"r", "2.5", {}}), "SOL Balance: 2.5\nNo SPL tokens.");
  McpResponse::WalletBalance balance{
      "r", "2.5", {TokenInfo{"MintA", "USDC", "USD Coin", "10.25", 6}, TokenInfo{"MintB", {}, {}, "7", 0}}};
  EXPECT_EQ(wallet_balance_reply(balance),
            "SOL Balance: 2.5\n\n2 token(s):\n- USDC : 10.25 (mint: MintA)\n- Unknown : 7 (mint: MintB)");

  EXPECT_EQ(wallet_details_reply({"r", "Main", "a1b2", "Addr1", "Solana"}),
            "Wallet: Main [a1b2]\nNetwork: Solana\nAddress: Addr1");
  EXPECT_EQ(wallet_receive_reply({"r", "Addr1", "Solana"}), "Receive address (Solana):\nAddr1");

  // Here the missing name prints as "(Unknown)" after the symbol, and decimals are shown, unlike
  // in the balance reply.
  EXPECT_EQ(token_list_reply({}), "No SPL tokens found in this wallet.");
  McpResponse::TokenList tokens{"r", {TokenInfo{"MintA", "USDC", {}, "10.25", 6}}};
  EXPECT_EQ(token_list_reply(tokens),
            "Found 1 token(s):\n\n- USDC (Unknown):\n  Mint: MintA\n  Balance: 10.25\n  Decimals: 6\n");
}

TEST(WalletQueryReplies, Transactions) {
  // The total (12) is ignored when the list is empty.
  EXPECT_EQ(transactions_reply({"r", {}, 12}), "No transactions found.");
  // The header uses the list size and the total from the response ("Showing 2 of 40"). The first
  // record has a symbol, a counterparty and an empty memo. The second has only a mint, no
  // counterparty and no memo.
  McpResponse::WalletTransactions txs{"r",
                                      {TxRecord{"Sig1", 1700000000, "Sent", "0.5", "Peer1", {}, "USDC", "", true},
                                       TxRecord{"Sig2", -5, "Received", "1", {}, "MintX", {}, {}, false}},
                                      40};
  // The symbol is shown when present, otherwise the mint. A missing counterparty becomes
  // "unknown". The timestamp is printed raw, even when negative. Success picks [ok] or [FAILED].
  // An empty but present memo still prints "memo: ", while a missing one prints no memo line.
  EXPECT_EQ(transactions_reply(txs),
            "Showing 2 of 40 transaction(s):\n"
            "\n- Sent 0.5 USDC 1700000000 -> Peer1 [ok]\n  sig: Sig1\n  memo: "
            "\n- Received 1 MintX -5 -> unknown [FAILED]\n  sig: Sig2");
}

TEST(AddressBookReplies, ListAndAdd) {
  EXPECT_EQ(address_book_list_reply({}), "Address book is empty.");
  McpResponse::AddressBookEntries entries{
      "r", {AddressBookContact{3, "Alice", "AddrA", "solana", "rent"}, AddressBookContact{-4, "Bob", "AddrB", "", ""}}};
  // Contact ids print as given, including negatives. An empty network prints "()". An empty memo
  // still prints its line. Contacts are separated by one line feed, not by a blank line as wallets
  // are.
  EXPECT_EQ(address_book_list_reply(entries),
            "Address book (2 contact(s)):\n\n- [3] Alice (solana)\n  Address: AddrA\n  Memo: rent"
            "\n- [-4] Bob ()\n  Address: AddrB\n  Memo: ");
  // A memo of nullopt leaves out the Memo line entirely; a present memo adds it last.
  EXPECT_EQ(address_book_add_reply({"r", 9, "Alice", "AddrA", "solana", std::nullopt}),
            "Contact added (id: 9):\n  Name: Alice\n  Address: AddrA\n  Network: solana");
  EXPECT_EQ(address_book_add_reply({"r", 9, "Alice", "AddrA", "solana", "m"}),
            "Contact added (id: 9):\n  Name: Alice\n  Address: AddrA\n  Network: solana\n  Memo: m");
}

TEST(TransferReplies, SendAndTokenSend) {
  // On success a missing signature shows "N/A". On failure the signature is ignored and a missing
  // error shows "Unknown error".
  EXPECT_EQ(send_reply({"r", true, "Sig", {}}), "Transaction successful!\nSignature: Sig");
  EXPECT_EQ(send_reply({"r", true, {}, {}}), "Transaction successful!\nSignature: N/A");
  EXPECT_EQ(send_reply({"r", false, "Sig", "boom"}), "Transaction failed: boom");
  EXPECT_EQ(send_reply({"r", false, {}, {}}), "Transaction failed: Unknown error");
  EXPECT_EQ(token_send_reply({"r", true, "Sig", {}, "MintD"}),
            "Token transfer successful!\nMint: MintD\nSignature: Sig");
  EXPECT_EQ(token_send_reply({"r", true, {}, {}, "MintD"}), "Token transfer successful!\nMint: MintD\nSignature: N/A");
  EXPECT_EQ(token_send_reply({"r", false, {}, {}, "MintD"}), "Token transfer failed: Unknown error");
}

TEST(TransferReplies, Swap) {
  // A bare success has no signature, no output amount, no price impact, no platform and a zero
  // fee. A missing signature prints "unknown", not "N/A" as in send_reply, and a missing output
  // amount prints "?"; the three optional lines are left out.
  McpResponse::SwapResult bare{"r", true, {}, {}, "SOL", "USDC", "1.5", {}, {}, {}, 0};
  EXPECT_EQ(swap_reply(bare), "Swap successful!\nSignature: unknown\nSwapped: 1.5 SOL -> ? USDC");
  McpResponse::SwapResult full{"r", true, "Sig", {}, "SOL", "USDC", "1.5", "210.3", "0.01", "jupiter", 50};
  // Price impact is shown as given with "%" added; the fee of 50 basis points becomes "0.5%"
  // through fee_percent_text.
  EXPECT_EQ(swap_reply(full),
            "Swap successful!\nSignature: Sig\nSwapped: 1.5 SOL -> 210.3 USDC\nPrice impact: 0.01%\n"
            "Platform: jupiter\nPlatform fee: 0.5%");
  McpResponse::SwapResult no_fee = full;
  no_fee.platform_fee_bps = 0;
  // A zero fee drops the fee line even when a platform is named.
  EXPECT_EQ(swap_reply(no_fee).find("Platform fee"), std::string::npos);
  // What a swap that went cost beyond its quote, as the daemon said it, ends the text.
  McpResponse::SwapResult tipped = bare;
  // On success, a present error text is not treated as a failure; it is appended as the last line.
  tipped.error = "It cost 0.004 SOL beyond its quote (a priority fee or tip)";
  EXPECT_EQ(swap_reply(tipped), "Swap successful!\nSignature: unknown\nSwapped: 1.5 SOL -> ? USDC\n"
                                "It cost 0.004 SOL beyond its quote (a priority fee or tip)");
  McpResponse::SwapResult failed = full;
  // Once success is false, the swap details are dropped and only the error, or "Unknown error"
  // when none is given, is shown.
  failed.success = false;
  EXPECT_EQ(swap_reply(failed), "Swap failed: Unknown error");
  failed.error = "slippage";
  EXPECT_EQ(swap_reply(failed), "Swap failed: slippage");

  // Basis points divided by 100, with no trailing zeros or trailing dot: 100 gives "1", 25 gives
  // "0.25", 3 gives "0.03", and 65535, the largest uint16, gives "655.35".
  const std::pair<std::uint16_t, const char*> fees[] = {{100, "1"},  {50, "0.5"},       {25, "0.25"}, {1, "0.01"},
                                                        {3, "0.03"}, {65535, "655.35"}, {1000, "10"}};
  for (const auto& [bps, text] : fees) EXPECT_EQ(fee_percent_text(bps), text) << bps;
}

TEST(KeyReplies, RevokeAndCreate) {
  EXPECT_EQ(slk_revoke_reply({"r", true, "done"}), "SLK revoked: done");
  EXPECT_EQ(slk_revoke_reply({"r", false, "no such key"}), "SLK revocation failed: no such key");
  // Approval with a token prints the token and a usage hint. Approval without a token gets a
  // separate sentence. A denial ignores any token.
  EXPECT_EQ(request_slk_reply({"r", "slk_tok", true, "ok"}),
            "SLK APPROVED: ok\nToken: slk_tok\n\nUse this token in the 'slk' field of wallet_receive or wallet_send "
            "for autonomous execution.");
  EXPECT_EQ(request_slk_reply({"r", {}, true, "ok"}), "SLK APPROVED but no token returned: ok");
  EXPECT_EQ(request_slk_reply({"r", "slk_tok", false, "no"}), "SLK DENIED: no");
}

TEST(KeyReplies, KeyReport) {
  // "Not found" wins even when info is present; found but with no info gets its own sentence.
  EXPECT_EQ(slk_info_reply({"r", false, zere_zover::SlkInfoData{}}),
            "SLK not found. The token may be invalid or expired.");
  EXPECT_EQ(slk_info_reply({"r", true, std::nullopt}), "SLK found but no info returned.");

  zere_zover::SlkInfoData bare;
  bare.name = "bot";
  bare.status = "Active";
  bare.amount_used = "0";
  bare.valid_from = "2025-01-01T00:00:00+00:00";
  bare.valid_until = "2025-01-02T00:00:00+00:00";
  bare.remaining_budget = "5";  // shown only beside a total budget
  // With no total budget, the budget section is empty, so the remaining budget of 5 is not shown
  // and two blank lines remain before the wallets header. An empty wallet list prints only its
  // header. Every permission defaults to "no". The token and whitelist sections are left out when
  // empty.
  EXPECT_EQ(slk_info_reply({"r", true, bare}),
            "SLK: bot\nStatus: Active\nValid from: 2025-01-01T00:00:00+00:00\nValid until: 2025-01-02T00:00:00+00:00\n"
            "\n\nPermitted wallets:\n\nPermissions:\n  - Balance: no\n  - Receive: no\n  - Send: no\n  - Sign: no\n"
            "  - Send tokens: no\n  - Swap: no\n");

  // Starts from bare and fills every section. A token constraint with both limits missing prints
  // "unlimited" twice. Its recipient list and max_slippage_bps do not appear in the text.
  zere_zover::SlkInfoData full = bare;
  full.total_budget = "10";
  full.amount_used = "2";
  full.remaining_budget = "8";
  full.max_amount_per_tx = "1";
  full.wallets = {{"id-1", "Main", "Addr1"}};
  full.can_balance = full.can_send = full.can_swap = true;
  full.allowed_tokens = {"MintA"};
  full.denied_tokens = {"MintB"};
  full.token_constraints = {{"MintC", {std::nullopt, std::nullopt, {"X"}}}};
  full.whitelist = {"Rcpt"};
  full.max_slippage_bps = 50;
  EXPECT_EQ(slk_info_reply({"r", true, full}),
            "SLK: bot\nStatus: Active\nValid from: 2025-01-01T00:00:00+00:00\nValid until: 2025-01-02T00:00:00+00:00\n"
            "\nBudget: 2 used of 10 total (8 remaining)\nMax per tx: 1\n"
            "\nPermitted wallets:\n  - Main (id: id-1, addr: Addr1)\n"
            "\nPermissions:\n  - Balance: yes\n  - Receive: no\n  - Send: yes\n  - Sign: no\n"
            "  - Send tokens: no\n  - Swap: yes\n"
            "\nAllowed tokens (only these):\n  - MintA\n"
            "\nDenied tokens (blocked):\n  - MintB\n"
            "\nToken constraints:\n  - MintC max/tx: unlimited budget: unlimited\n"
            "\nWhitelist:\n  - Rcpt\n");

  full.remaining_budget.reset();
  // Without a remaining budget, the budget line ends after the total, with no parenthesis.
  EXPECT_NE(slk_info_reply({"r", true, full}).find("Budget: 2 used of 10 total\n"), std::string::npos);
}

TEST(WalletConnectReplies, ResultsAndSessions) {
  EXPECT_EQ(wc_connect_reply({"r", true, "paired"}), "OK: paired");
  EXPECT_EQ(wc_connect_reply({"r", false, "bad uri"}), "ERROR: bad uri");
  EXPECT_EQ(wc_disconnect_reply({"r", true, "bye"}), "OK: bye");
  EXPECT_EQ(wc_sessions_reply({}), "No active WalletConnect sessions.");
  // A 64-character topic is cut to its first 16 characters plus "...". A 10-character topic is
  // kept whole but still gets "...". An empty name and an empty URL print as " ()". Sessions are
  // numbered from 1.
  McpResponse::WcSessionList list{"r",
                                  {WcSessionData{std::string(64, 'a'), "Jup", "https://jup.ag", "W1", 1, 2},
                                   WcSessionData{"0123456789", "", "", "W2", 1, 2}}};
  EXPECT_EQ(wc_sessions_reply(list),
            "Active WalletConnect sessions (2):\n"
            "\n1. Jup (https://jup.ag)\n   Wallet: W1\n   Topic: aaaaaaaaaaaaaaaa...\n"
            "\n2.  ()\n   Wallet: W2\n   Topic: 0123456789...\n");
  // The 16-byte cut would fall inside the two-byte UTF-8 character that starts at byte 16, so the
  // prefix stops at 15 bytes rather than split it.
  EXPECT_EQ(topic_prefix("abcdefghijklmno\xc3\xa9xyz"), "abcdefghijklmno");
}

TEST(OtherOutcomes, CommonRules) {
  // The two tools differ in their second field, which decides whether a key validation error is
  // reported as such (compare the lines checking key_error). The fallback text in the fourth field
  // does not appear in any reply below.
  ToolEvents keyed{"wallet_send", true, {}, "Unexpected response type from TUI for wallet_send request"};
  ToolEvents bare{"slk_revoke", false, {}, "Unexpected response type from TUI for slk_revoke request"};
  const SocketResult daemon_error = McpResponse{McpResponse::Error{"r", "Request denied by user"}};
  const SocketResult empty_error = McpResponse{McpResponse::Error{std::nullopt, ""}};
  const SocketResult key_error = McpResponse{McpResponse::SlkValidationError{
      "r", vorn_core::SlkValidationError{vorn_core::SlkValidationError::TokenNotFound{}}}};
  const SocketResult other = McpResponse{McpResponse::WalletAddress{"r", "A", "Solana"}};
  const SocketResult failed = std::unexpected(SocketError{"No such file or directory (os error 2)"});

  // A daemon error is shown after "ERROR: " as sent, even when it is empty.
  EXPECT_EQ(other_outcome_reply(daemon_error, keyed), "ERROR: Request denied by user");
  EXPECT_EQ(other_outcome_reply(empty_error, keyed), "ERROR: ");
  // The TokenNotFound variant becomes "SLK token not found", but only for the tool whose second
  // field is true; for the other tool it counts as an unexpected response.
  EXPECT_EQ(other_outcome_reply(key_error, keyed), "SLK ERROR: SLK token not found");
  EXPECT_EQ(other_outcome_reply(key_error, bare), "ERROR: Unexpected response type");
  EXPECT_EQ(other_outcome_reply(other, keyed), "ERROR: Unexpected response type");
  // A transport failure carries the socket error text after a fixed prefix.
  EXPECT_EQ(other_outcome_reply(failed, bare),
            "ERROR: Could not reach VORN TUI: No such file or directory (os error 2)");

  // The expected response wins over the common rules; every other outcome, and
  // an expected response that reports a failure, is a failed call.
  EXPECT_EQ(reply_for<McpResponse::WalletAddress>(other, keyed, wallet_receive_reply),
            (ToolReply{"Receive address (Solana):\nA", false}));
  EXPECT_EQ(reply_for<McpResponse::WalletAddress>(daemon_error, keyed, wallet_receive_reply),
            (ToolReply{"ERROR: Request denied by user", true}));
  const SocketResult refused_send = McpResponse{McpResponse::TransactionResult{"r", false, std::nullopt, "no funds"}};
  // An expected response that reports failure still uses its formatter's text but sets is_error.
  EXPECT_EQ(reply_for<McpResponse::TransactionResult>(refused_send, keyed, send_reply),
            (ToolReply{"Transaction failed: no funds", true}));
  const SocketResult nothing_revoked = McpResponse{McpResponse::SlkRevoked{"r", false, "SLK not found"}};
  EXPECT_TRUE(reply_for<McpResponse::SlkRevoked>(nothing_revoked, keyed, slk_revoke_reply).is_error);
}

}  // namespace
