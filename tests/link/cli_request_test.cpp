// What each agent command sends: the request line, whether its key token goes
// along, and which reply it waits for.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "link/cli_parse.hpp"
#include "link/cli_request.hpp"
#include "link/key_token.hpp"
#include "proto/mcp_request.hpp"

namespace {

using namespace vorn_link::cli;

// Splits the typed words into the group word and its arguments, parses them and builds with the
// fixed id "id-1", which is why every expected line carries "id-1". The words must not be empty.
// std::get throws if parsing yields something other than a Command. A failed build records a
// non-fatal failure and returns an empty Outgoing, so the calling loop goes on and reports each
// mismatched field.
Outgoing outgoing_for(const std::vector<std::string>& words) {
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  auto parsed = parse_command(words.front(), rest);
  auto out = build_request(std::get<Command>(parsed), "id-1");
  EXPECT_TRUE(out.has_value());
  return out ? std::move(*out) : Outgoing{};
}

// One row per command: the words as typed, the exact request line, whether the key token goes
// along, the value taken from --slk, and the reply type the command waits for.
struct RequestCase {
  std::vector<std::string> words;
  std::string line;  // the request as compact JSON
  // In the rows, every wallet and address-book command is keyed, and every slk and wc command is
  // not.
  bool keyed;
  // Absent when --slk is not given. "--slk=" yields an empty string rather than absence, as the
  // token-send row shows.
  std::optional<std::string> slk;
  std::string expected;
};

// The rows fix details the serializer must keep. The transactions filter is null without options
// and {"limit":5} with --limit 5. Its keys come out as direction, after, limit whatever the option
// order, and "--after=-5" lets a negative value through. Unset swap options go out as null.
// Repeated --wallets options add up after comma splitting: "a,b" then "c" gives ["a","b","c"]. An
// address-book add without --network sends the default network shown.
TEST(CliRequest, EachCommandSendsItsRequestUnchanged) {
  const std::vector<RequestCase> cases = {
      {{"wallet", "list"}, R"({"type":"wallet_list","request_id":"id-1"})", true, {}, "wallet_list"},
      {{"wallet", "receive", "main", "--slk", "K"},
       R"({"type":"wallet_receive","request_id":"id-1","wallet_name":"main"})", true, "K", "wallet_address"},
      {{"wallet", "send", "main", "R", "1.50"},
       R"({"type":"wallet_send","request_id":"id-1","wallet_name":"main","recipient":"R","amount":"1.50"})", true, {},
       "transaction_result"},
      {{"wallet", "details", "m"}, R"({"type":"wallet_details","request_id":"id-1","wallet_name":"m"})", true, {},
       "wallet_details"},
      {{"wallet", "balance", "m"}, R"({"type":"wallet_balance","request_id":"id-1","wallet_name":"m"})", true, {},
       "wallet_balance"},
      {{"wallet", "transactions", "m"}, R"({"type":"wallet_transactions","request_id":"id-1","wallet_name":"m","filter":null})", true, {}, "wallet_transactions"},
      {{"wallet", "transactions", "m", "--limit", "5"}, R"({"type":"wallet_transactions","request_id":"id-1","wallet_name":"m","filter":{"limit":5}})", true, {}, "wallet_transactions"},
      {{"wallet", "transactions", "m", "--limit", "500", "--after=-5", "--direction", "sent"}, R"({"type":"wallet_transactions","request_id":"id-1","wallet_name":"m","filter":{"direction":"sent","after":-5,"limit":500}})", true, {},
       "wallet_transactions"},
      {{"wallet", "token-list", "m"}, R"({"type":"wallet_token_list","request_id":"id-1","wallet_name":"m"})", true,
       {}, "token_list"},
      {{"wallet", "token-send", "m", "MINT", "R", "100.5", "--slk="},
       R"({"type":"wallet_token_send","request_id":"id-1","wallet_name":"m","mint":"MINT","recipient":"R","amount":"100.5"})",
       true, "", "token_transaction_result"},
      {{"wallet", "swap", "main", "SOL", "USDC", "1.5"}, R"({"type":"wallet_swap","request_id":"id-1","wallet_name":"main","input_mint":"SOL","output_mint":"USDC","amount":"1.5","slippage_bps":null,"platform":null})", true, {}, "swap_result"},
      {{"wallet", "swap", "main", "SOL", "USDC", "max", "--slippage-bps", "100", "--platform", "raydium"}, R"({"type":"wallet_swap","request_id":"id-1","wallet_name":"main","input_mint":"SOL","output_mint":"USDC","amount":"max","slippage_bps":100,"platform":"raydium"})",
       true, {}, "swap_result"},
      {{"slk", "request", "bot", "--duration", "3600"}, R"({"type":"request_slk","request_id":"id-1","name":"bot","wallet_names":[],"can_balance":false,"can_receive":false,"can_send":false,"can_sign":false,"max_amount_per_tx":null,"total_amount":null,"whitelist":[],"duration_secs":3600,"can_send_tokens":false,"allowed_tokens":[],"denied_tokens":[],"token_constraints":{},"can_swap":false,"max_slippage_bps":null})", false, {}, "slk_created"},
      {{"slk", "request", "bot", "--duration", "60", "--wallets", "a,b", "--wallets", "c", "--can-send",
        "--can-swap", "--max-amount-per-tx", "0.1", "--total-amount", "1.0", "--whitelist", "R",
        "--allowed-tokens", "T1,T2", "--denied-tokens", "T3", "--max-slippage-bps", "75"},
       R"({"type":"request_slk","request_id":"id-1","name":"bot","wallet_names":["a","b","c"],"can_balance":false,"can_receive":false,"can_send":true,"can_sign":false,"max_amount_per_tx":"0.1","total_amount":"1.0","whitelist":["R"],"duration_secs":60,"can_send_tokens":false,"allowed_tokens":["T1","T2"],"denied_tokens":["T3"],"token_constraints":{},"can_swap":true,"max_slippage_bps":75})", false, {}, "slk_created"},
      {{"slk", "info", "TOKEN"}, R"({"type":"get_slk_info","request_id":"id-1","token":"TOKEN"})", false, {},
       "slk_info"},
      {{"slk", "revoke", "TOKEN"}, R"({"type":"slk_revoke","request_id":"id-1","token":"TOKEN"})", false, {},
       "slk_revoked"},
      {{"address-book", "list", "--slk", "K"}, R"({"type":"address_book_list","request_id":"id-1"})", true, "K",
       "address_book_entries"},
      {{"address-book", "add", "exchange", "ADDR"},
       R"({"type":"address_book_add","request_id":"id-1","name":"exchange","address":"ADDR","network":"solana"})",
       true, {}, "address_book_entry"},
      {{"address-book", "add", "n", "a", "--network", "eth", "--memo", "hi"},
       R"({"type":"address_book_add","request_id":"id-1","name":"n","address":"a","network":"eth","memo":"hi"})",
       true, {}, "address_book_entry"},
      {{"wc", "connect", "wc:abc@2"}, R"({"type":"wc_connect","request_id":"id-1","uri":"wc:abc@2"})", false, {},
       "wc_connect_result"},
      {{"wc", "sessions"}, R"({"type":"wc_sessions","request_id":"id-1"})", false, {}, "wc_session_list"},
      {{"wc", "disconnect", "ab12"}, R"({"type":"wc_disconnect","request_id":"id-1","session":"ab12"})", false, {},
       "wc_disconnect_result"},
  };
  // Each message names the first two words, so a failing row can be found among similar ones.
  for (const auto& c : cases) {
    const Outgoing out = outgoing_for(c.words);
    // The comparison is on the exact compact text, so key order and explicit nulls both count.
    EXPECT_EQ(zere_zover::to_json(out.request), c.line) << c.words[0] << " " << c.words[1];
    EXPECT_EQ(out.keyed, c.keyed) << c.words[0] << " " << c.words[1];
    EXPECT_EQ(out.slk, c.slk) << c.words[0] << " " << c.words[1];
    EXPECT_EQ(out.expected, c.expected) << c.words[0] << " " << c.words[1];
  }
}

// Serve parses as a command, but build_request refuses it with this exact text instead of
// producing a request.
TEST(CliRequest, ServeIsNotAOneShotCommand) {
  const auto out = build_request(Command{Command::Serve{}}, "id");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), "serve is not a one-shot command");
}

// `slk info` and `slk revoke` without a token argument look up the one given
// outside the command line; with neither, nothing is sent.
TEST(CliRequest, KeyLookUpsTakeTheTokenGivenOutsideTheCommandLine) {
  // Sets process-wide state that the rest of this test reads. EXPECT_EQ does not abort on failure,
  // so the reset below always runs and later tests start without the ambient token.
  vorn_link::set_ambient_key_token("slk_AMBIENT");
  EXPECT_EQ(zere_zover::to_json(outgoing_for({"slk", "info"}).request),
            R"({"type":"get_slk_info","request_id":"id-1","token":"slk_AMBIENT"})");
  EXPECT_EQ(zere_zover::to_json(outgoing_for({"slk", "revoke"}).request),
            R"({"type":"slk_revoke","request_id":"id-1","token":"slk_AMBIENT"})");
  // The argument goes first.
  EXPECT_EQ(zere_zover::to_json(outgoing_for({"slk", "revoke", "slk_ARG"}).request),
            R"({"type":"slk_revoke","request_id":"id-1","token":"slk_ARG"})");
  // With the ambient token cleared and no argument, parsing still yields a Command; std::get would
  // throw otherwise. The missing token is reported only by build_request, as kNoKeyTokenText.
  vorn_link::set_ambient_key_token(std::nullopt);
  for (const char* command : {"info", "revoke"}) {
    const std::vector<std::string> rest{command};
    const auto out = build_request(std::get<Command>(parse_command("slk", rest)), "id-1");
    ASSERT_FALSE(out.has_value()) << command;
    EXPECT_EQ(out.error(), vorn_link::kNoKeyTokenText) << command;
  }
}

// A key token on the command line earns one warning: --slk, or the token
// argument of a key look-up.
TEST(CliRequest, AKeyTokenOnTheCommandLineIsWarnedAbout) {
  // A null warning means no warning is expected. EXPECT_STREQ treats two null pointers as equal.
  struct Case {
    std::vector<std::string> words;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {{"wallet", "list", "--slk", "k"}, vorn_link::kKeyTokenInArgvWarning},
      {{"wallet", "list", "--slk=k"}, vorn_link::kKeyTokenInArgvWarning},
      {{"slk", "info", "k"}, vorn_link::kKeyTokenArgumentWarning},
      {{"slk", "revoke", "k"}, vorn_link::kKeyTokenArgumentWarning},
      {{"slk", "info"}, nullptr},
      {{"wallet", "list"}, nullptr},
  };
  // key_token_warning gets both the parsed command and the raw arguments. Both "--slk k" and
  // "--slk=k" give the same warning, while a token taken from outside the command line gives none.
  for (const auto& c : cases) {
    const std::vector<std::string> rest(c.words.begin() + 1, c.words.end());
    const auto parsed = parse_command(c.words.front(), rest);
    EXPECT_STREQ(key_token_warning(std::get<Command>(parsed), rest), c.warning) << c.words[1];
  }
}

// Checks the version 4 layout on 50 draws. There are 36 characters, with hyphens at 8, 13, 18 and
// 23, '4' at 14, one of 8, 9, a or b at 19, and only lowercase hex elsewhere. The set must end
// with 50 distinct ids.
TEST(CliRequest, EveryRunDrawsAFreshVersion4Id) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string id = new_request_id();
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t k : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[k], '-') << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (char ch : id) EXPECT_TRUE(ch == '-' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
