/*
 * Tests the web router end to end against a test server and a fake daemon, plus the route table on
 * its own. route_cases() feeds two tests. The first sends each case over HTTP and checks that
 * exactly one action reaches the daemon, built from the path, query and body. The second matches
 * the same cases against the router to count the distinct routes they reach. The last two tests
 * check that path matching and Host/Origin refusals answer before any action is sent, by checking
 * that the daemon received nothing for them.
 */
#include <gtest/gtest.h>

#include <set>

#include "web/router.hpp"
#include "web_harness.hpp"

namespace {

using webtest::Call;
using webtest::FakeDaemon;
using webtest::Server;

// One request and the exact JSON line the fake daemon must receive for it; `body` is only sent
// when `method` is POST.
struct RouteCase {
  std::string method;
  std::string target;
  std::string body;
  std::string action;  // what the daemon receives
};

// Every JSON route, with the one action it sends.
const std::vector<RouteCase>& route_cases() {
  // Built once on first call and shared by both tests below. The expected actions spell out how
  // bodies become params. A JSON array fills params by position, as in ["a",null,""] giving name
  // "a", password null and network "". Absent or null fields take defaults, such as network
  // "solana", amount_sol 1.0 and duration_secs 14400. Extra fields are dropped, a null
  // send_despite is left out, and params keep a fixed key order whatever the body's order.
  static const std::vector<RouteCase> cases = {
      {"GET", "/api/wallets", "", R"({"type":"WalletList"})"},
      {"GET", "/api/slks", "", R"({"type":"SlkList"})"},
      {"GET", "/api/requests", "", R"({"type":"ListRequests"})"},
      {"POST", "/api/requests/approve", R"({"request_id":"R-1"})",
       R"({"type":"ApproveRequest","params":{"request_id":"R-1"}})"},
      {"POST", "/api/requests/deny", R"({"request_id":" r "})", R"({"type":"DenyRequest","params":{"request_id":" r "}})"},
      {"POST", "/api/requests/delete", R"({"request_id":""})", R"({"type":"DeleteRequest","params":{"request_id":""}})"},
      {"GET", "/api/wallets/My%20Wallet", "", R"({"type":"WalletDetails","params":{"wallet_id":"My Wallet"}})"},
      {"GET", "/api/wallets/ab12/tokens", "", R"({"type":"WalletTokenList","params":{"wallet_id":"ab12"}})"},
      {"GET", "/api/wallets/ab12/transactions", "",
       R"({"type":"WalletTransactions","params":{"wallet_id":"ab12","limit":50,"offset":null}})"},
      {"GET", "/api/address-book", "", R"({"type":"AddressBookList"})"},
      {"POST", "/api/wallets/create", R"({"name":"a"})",
       R"({"type":"WalletCreate","params":{"name":"a","password":null,"network":"solana"}})"},
      {"POST", "/api/wallets/create", R"({"name":"a","password":"","network":null})",
       R"({"type":"WalletCreate","params":{"name":"a","password":"","network":"solana"}})"},
      {"POST", "/api/wallets/create", R"(["a",null,""])",
       R"({"type":"WalletCreate","params":{"name":"a","password":null,"network":""}})"},
      {"POST", "/api/wallets/import", R"({"name":"b","private_key":"5K","network":"SOL"})",
       R"({"type":"WalletImport","params":{"name":"b","seed_phrase":null,"private_key":"5K","password":null,"network":"SOL"}})"},
      {"POST", "/api/wallets/delete", R"({"wallet_id":"ab12","extra":1})",
       R"({"type":"WalletDelete","params":{"wallet_id":"ab12"}})"},
      {"POST", "/api/wallets/delete", R"({"wallet_id":"ab12","shown_lamports":5,"shown_tokens":{"M":"1.5"},"typed_name":"Safe"})",
       R"({"type":"WalletDelete","params":{"wallet_id":"ab12","shown_lamports":5,"shown_tokens":{"M":"1.5"},"typed_name":"Safe"}})"},
      {"POST", "/api/wallets/settings", R"({"wallet_id":"ab12"})",
       R"({"type":"WalletUpdateSettings","params":{"wallet_id":"ab12","cluster":null,"custom_rpc_url":null,"auto_refresh_secs":null}})"},
      {"POST", "/api/wallets/settings", R"({"wallet_id":"w","cluster":"devnet","custom_rpc_url":"http://x","auto_refresh_secs":30})",
       R"({"type":"WalletUpdateSettings","params":{"wallet_id":"w","cluster":"devnet","custom_rpc_url":"http://x","auto_refresh_secs":30}})"},
      {"POST", "/api/wallets/rename", R"(["ab12","new"])",
       R"({"type":"WalletRename","params":{"wallet_id":"ab12","new_name":"new"}})"},
      {"POST", "/api/wallets/export", R"({"wallet_id":"w","password":"pw"})",
       R"({"type":"WalletExportSeed","params":{"wallet_id":"w","password":"pw"}})"},
      {"POST", "/api/wallets/airdrop", R"({"wallet_id":"w"})",
       R"({"type":"WalletAirdrop","params":{"wallet_id":"w","amount_sol":1.0}})"},
      {"POST", "/api/wallets/airdrop", R"({"wallet_id":"w","amount_sol":2})",
       R"({"type":"WalletAirdrop","params":{"wallet_id":"w","amount_sol":2.0}})"},
      {"POST", "/api/wallets/send", R"(["w","r","0.1"])",
       R"({"type":"WalletSend","params":{"wallet_id":"w","recipient":"r","amount":"0.1"}})"},
      {"POST", "/api/wallets/send", R"({"wallet_id":"w","recipient":"r","amount":"0.1","send_despite":null})",
       R"({"type":"WalletSend","params":{"wallet_id":"w","recipient":"r","amount":"0.1"}})"},
      {"POST", "/api/wallets/send", R"({"wallet_id":"w","recipient":"r","amount":"0.1","send_despite":"5xSig"})",
       R"({"type":"WalletSend","params":{"wallet_id":"w","recipient":"r","amount":"0.1","send_despite":"5xSig"}})"},
      {"POST", "/api/wallets/unlock", R"({"password":"pw","wallet_id":"w"})",
       R"({"type":"UnlockWallet","params":{"wallet_id":"w","password":"pw"}})"},
      {"POST", "/api/wallets/send-token", R"({"wallet_id":"w","mint":"M","recipient":"r","amount":"1.000001"})",
       R"({"type":"WalletTokenSend","params":{"wallet_id":"w","mint":"M","recipient":"r","amount":"1.000001"}})"},
      {"POST", "/api/wallets/swap", R"({"wallet_id":"w","input_mint":"a","output_mint":"b","amount":"2","platform":"Jupiter"})",
       R"({"type":"WalletSwap","params":{"wallet_id":"w","input_mint":"a","output_mint":"b","amount":"2","slippage_bps":null,"platform":"Jupiter"}})"},
      {"GET", "/api/slks/1a2b3c4d", "", R"({"type":"SlkDetails","params":{"slk_id":"1a2b3c4d"}})"},
      {"GET", "/api/slks/1a2b3c4d/usage", "", R"({"type":"SlkUsageHistory","params":{"slk_id":"1a2b3c4d"}})"},
      {"POST", "/api/slks/create", R"({"name":"k","wallet_ids":["w1"]})",
       R"({"type":"SlkCreate","params":{"name":"k","wallet_ids":["w1"],"all_wallets":false,"duration_secs":14400,"can_balance":true,"can_receive":true,"can_send":false,"can_send_tokens":false,"can_swap":false,"can_sign":false,"max_amount_per_tx":null,"total_amount":null,"whitelist":[],"allowed_tokens":[],"denied_tokens":[],"token_constraints":{},"max_slippage_bps":null,"fallback_to_approval":false,"all_addresses":false}})"},
      {"POST", "/api/slks/create",
       R"({"name":"k","wallet_ids":[],"all_wallets":null,"duration_secs":null,"can_balance":null,"can_receive":null,"can_send":null,"can_send_tokens":null,"can_swap":null,"can_sign":null,"max_amount_per_tx":null,"total_amount":null,"allowed_tokens":null,"denied_tokens":null,"token_constraints":null,"max_slippage_bps":null,"whitelist":null,"fallback_to_approval":null,"all_addresses":null})",
       R"({"type":"SlkCreate","params":{"name":"k","wallet_ids":[],"all_wallets":false,"duration_secs":14400,"can_balance":true,"can_receive":true,"can_send":false,"can_send_tokens":false,"can_swap":false,"can_sign":false,"max_amount_per_tx":null,"total_amount":null,"whitelist":[],"allowed_tokens":[],"denied_tokens":[],"token_constraints":{},"max_slippage_bps":null,"fallback_to_approval":false,"all_addresses":false}})"},
      {"POST", "/api/slks/create",
       R"({"name":"k","wallet_ids":["a","b"],"all_wallets":true,"duration_secs":-5,"can_balance":false,"can_receive":false,"can_send":true,"can_send_tokens":true,"can_swap":true,"can_sign":true,"max_amount_per_tx":"0.5","total_amount":"2","allowed_tokens":["T1"],"denied_tokens":["T2"],"token_constraints":{"M1":{},"M2":{"total_budget":"9","recipient_whitelist":["x"]}},"max_slippage_bps":100,"whitelist":["r1"],"fallback_to_approval":true,"all_addresses":true})",
       R"({"type":"SlkCreate","params":{"name":"k","wallet_ids":["a","b"],"all_wallets":true,"duration_secs":-5,"can_balance":false,"can_receive":false,"can_send":true,"can_send_tokens":true,"can_swap":true,"can_sign":true,"max_amount_per_tx":"0.5","total_amount":"2","whitelist":["r1"],"allowed_tokens":["T1"],"denied_tokens":["T2"],"token_constraints":{"M1":{"recipient_whitelist":[]},"M2":{"total_budget":"9","recipient_whitelist":["x"]}},"max_slippage_bps":100,"fallback_to_approval":true,"all_addresses":true}})"},
      {"POST", "/api/slks/revoke", R"({"slk_id":"abc"})", R"({"type":"SlkRevoke","params":{"slk_id":"abc"}})"},
      {"POST", "/api/slks/delete", R"({"slk_id":"abc"})", R"({"type":"SlkDelete","params":{"slk_id":"abc"}})"},
      {"POST", "/api/wallets/ab12/refresh", "anything", R"({"type":"WalletBalance","params":{"wallet_id":"ab12"}})"},
      {"POST", "/api/wc/connect", R"(["not a uri"])", R"({"type":"WcConnect","params":{"uri":"not a uri"}})"},
      {"POST", "/api/wc/disconnect", R"({"topic":"t"})", R"({"type":"WcDisconnect","params":{"topic":"t"}})"},
      {"GET", "/api/wc/proposals", "", R"({"type":"WcProposalList"})"},
      {"GET", "/api/wc/sessions", "", R"({"type":"WcSessionList"})"},
      {"POST", "/api/wc/approve", R"({"proposal_id":1733000000000123,"wallet_id":"ab12"})",
       R"({"type":"WcApproveProposal","params":{"proposal_id":1733000000000123,"wallet_id":"ab12"}})"},
      {"POST", "/api/wc/reject", R"([7])", R"({"type":"WcRejectProposal","params":{"proposal_id":7}})"},
      {"POST", "/api/address-book/add", R"({"name":"bob","address":"A"})",
       R"({"type":"AddressBookAdd","params":{"name":"bob","address":"A","network":null,"memo":null}})"},
      {"POST", "/api/address-book/add", R"(["bob","A",null,null])",
       R"({"type":"AddressBookAdd","params":{"name":"bob","address":"A","network":null,"memo":null}})"},
      {"POST", "/api/address-book/delete", R"({"id":7})", R"({"type":"AddressBookDelete","params":{"id":7}})"},
      {"POST", "/api/address-book/update", R"({"id":-3,"name":"n","address":"a","memo":"m"})",
       R"({"type":"AddressBookUpdate","params":{"id":-3,"name":"n","address":"a","network":null,"memo":"m"}})"},
      {"GET", "/api/logs", "", R"({"type":"GetLogs","params":{"limit":null,"level":null}})"},
      {"GET", "/api/logs?limit=%2B50&level=INFO", "", R"({"type":"GetLogs","params":{"limit":50,"level":"INFO"}})"},
      {"GET", "/api/logs?limit=+50", "", R"({"type":"GetLogs","params":{"limit":null,"level":null}})"},
      {"GET", "/api/logs?limit=4294967295&level=", "", R"({"type":"GetLogs","params":{"limit":4294967295,"level":""}})"},
      {"GET", "/api/logs?limit=4294967296", "", R"({"type":"GetLogs","params":{"limit":null,"level":null}})"},
      {"GET", "/api/logs?limit=-5&other=1", "", R"({"type":"GetLogs","params":{"limit":null,"level":null}})"},
      {"GET", "/api/logs?limit=0&level=a+b", "", R"({"type":"GetLogs","params":{"limit":0,"level":"a b"}})"},
      {"GET", "/api/settings", "", R"({"type":"GetSettings"})"},
      {"POST", "/api/settings/update", R"({"settings_json":"{}"})",
       R"({"type":"UpdateSettings","params":{"settings_json":"{}"}})"},
      {"POST", "/api/settings/rpc", "{}",
       R"({"type":"UpdateRpcOverrides","params":{"devnet_rpc_url":null,"testnet_rpc_url":null,"mainnet_rpc_url":null}})"},
      {"POST", "/api/settings/rpc", R"({"devnet_rpc_url":""})",
       R"({"type":"UpdateRpcOverrides","params":{"devnet_rpc_url":"","testnet_rpc_url":null,"mainnet_rpc_url":null}})"},
      {"GET", "/api/status", "", R"({"type":"DaemonStatus"})"},
      {"GET", "/api/relay/status", "", R"({"type":"RelayStatus"})"},
      {"POST", "/api/relay/enable", "", R"({"type":"RelayEnable"})"},
      {"POST", "/api/relay/disable", "", R"({"type":"RelayDisable"})"},
  };
  return cases;
}

// The daemon answers every action with keys out of order. Every route must return them sorted at
// each depth inside {"data":...,"ok":true}, so the reply is rebuilt rather than copied through.
TEST(Routes, EveryRouteSendsItsOneAction) {
  FakeDaemon daemon(webtest::answer_ok(R"({"z":1,"a":{"y":2,"b":3}})"));
  Server server(daemon.dir.path());
  std::size_t sent = 0;
  for (const auto& c : route_cases()) {
    Call call;
    call.method = c.method;
    call.target = c.target;
    // GET requests never carry a body, so a listed GET body would go unused; every GET case lists
    // "".
    if (c.method == "POST") call.body = c.body;
    auto reply = webtest::call(server.port(), call);
    ++sent;
    EXPECT_EQ(reply.status, 200u) << c.target;
    EXPECT_EQ(reply.body, R"({"data":{"a":{"b":3,"y":2},"z":1},"ok":true})") << c.target;
    // The daemon's count grows by exactly one per case, which proves no route sends a second
    // action or retries. It also keeps last_action() tied to this case.
    EXPECT_EQ(daemon.received().size(), sent) << c.target;
    EXPECT_EQ(daemon.last_action(), c.action) << c.method << " " << c.target << " " << c.body;
  }
}

// The forty routes, and the four that let the DApps page decide on a proposal
// and list the sessions.
TEST(Routes, TableHasFortyFourJsonRoutesAndTheEventStream) {
  // The table holds forty-four JSON routes and the event stream, forty-five entries in all.
  auto routes = vorn_web::api::routes();
  EXPECT_EQ(routes.size(), 45u);
  std::set<std::string> covered;
  const auto router = vorn_web::build_router();
  for (const auto& c : route_cases()) {
    // The router matches the path only, so the query string is cut off. For example,
    // "/api/logs?limit=0&level=a+b" becomes "/api/logs".
    auto path = c.target.substr(0, c.target.find('?'));
    auto matched = router.match(c.method, path);
    ASSERT_TRUE(std::holds_alternative<vorn_web::Router::Found>(matched)) << path;
    // Several cases hit the same route, such as /api/wallets/create three times, so a set counts
    // distinct route names.
    covered.insert(std::get<vorn_web::Router::Found>(matched).route->name);
  }
  // Forty-four names means every JSON route is exercised by some case; the one entry left
  // uncovered, the event stream, has no case here.
  EXPECT_EQ(covered.size(), 44u);
}

// Checks path matching against the router and refusals that come before any action is sent.
TEST(Routes, LiteralSegmentsWinAndBadPathsAreRefused) {
  FakeDaemon daemon(webtest::answer_ok("null"));
  Server server(daemon.dir.path());
  auto port = server.port();
  // A literal segment beats a parameter. GET /api/wallets/create finds the POST-only create route
  // and answers 405; it does not become WalletDetails with wallet_id "create".
  EXPECT_EQ(webtest::get(port, "/api/wallets/create").status, 405u);
  EXPECT_EQ(webtest::get(port, "/api/slks/create").status, 405u);
  EXPECT_EQ(webtest::get(port, "/api/nothing").status, 404u);
  // A trailing slash leaves the slk id empty, and that matches no route, so the answer is 404.
  EXPECT_EQ(webtest::get(port, "/api/slks/").status, 404u);
  // %FF%FE decodes to bytes that are not valid UTF-8, so the path is refused with 400 and an
  // "Invalid URL: " message.
  auto bad = webtest::get(port, "/api/wallets/%FF%FE");
  EXPECT_EQ(bad.status, 400u);
  EXPECT_TRUE(bad.body.starts_with("Invalid URL: ")) << bad.body;
  // None of the refused paths above reached the daemon.
  EXPECT_TRUE(daemon.received().empty());
  // The same create path succeeds by POST, so the earlier 405 came only from the method.
  EXPECT_EQ(webtest::post(port, "/api/wallets/create", R"({"name":"x"})").status, 200u);
}

// Every case sends a valid approve request; only the Host and Origin headers differ.
TEST(HostCheck, ForeignHostOrOriginIsRefused) {
  FakeDaemon daemon(webtest::answer_ok("[]"));
  Server server(daemon.dir.path());
  const std::string port = std::to_string(server.port());
  struct Case {
    std::optional<std::string> host;
    std::optional<std::string> origin;
    unsigned status;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:" + port, std::nullopt, 200},
      {"localhost:" + port, "http://localhost:" + port, 200},
      {"LOCALHOST:" + port, std::nullopt, 200},
      {"[::1]:" + port, "http://127.0.0.1:" + port, 200},
      {"evil.example:" + port, std::nullopt, 403},
      {"localhost.evil.example:" + port, std::nullopt, 403},
      {"127.0.0.1:1", std::nullopt, 403},
      {"127.0.0.1", std::nullopt, 403},
      {"192.168.1.5:" + port, std::nullopt, 403},
      {"127.0.0.1:" + port, "http://evil.example", 403},
      {"127.0.0.1:" + port, "https://127.0.0.1:" + port, 403},
      {"127.0.0.1:" + port, "null", 403},
  };
  for (const auto& c : cases) {
    Call call;
    call.method = "POST";
    call.target = "/api/requests/approve";
    call.body = R"({"request_id":"r"})";
    call.host = c.host;
    call.origin = c.origin;
    EXPECT_EQ(webtest::call(server.port(), call).status, c.status) << c.host.value_or("") << " " << c.origin.value_or("");
  }
  // Only the four accepted cases reach the daemon: a refused Host or Origin is answered with 403
  // before any action is sent.
  EXPECT_EQ(daemon.received().size(), 4u);
}

}  // namespace
