// Each tool end to end against a stand-in daemon: the request it sends and the
// text it answers, through the MCP dispatch.
#include <gtest/gtest.h>

#include <regex>

#include "fake_daemon.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "link/key_token.hpp"
#include "link/mcp_session.hpp"
#include "log_capture.hpp"

namespace {

using namespace vorn_link;
using link_test::FakeDaemon;
using vorn_json::Value;

// Sends one JSON-RPC message through a fresh session; the compact answer, or "none".
std::string exchange(const std::string& message) {
  // Each exchange gets its own io_context and session, so no session state carries from one call
  // to the next.
  boost::asio::io_context io;
  auto session = std::make_shared<McpSession>(io.get_executor());
  // Stays "pending" if the callback never runs. It becomes "none" when the answer carries no
  // message, as for a notification.
  std::string answer = "pending";
  session->handle(*vorn_json::parse(message),
                  [&](Answer a) { answer = a.message ? vorn_json::to_compact(*a.message) : "none"; });
  // Returns only once no work is queued, so a tool call's round trip with the daemon has finished
  // before the answer is read.
  io.run();
  return answer;
}

// Splices arguments into the message as raw text, so it must already be valid JSON. Every call
// uses id 7.
std::string call(const std::string& tool, const std::string& arguments) {
  return exchange(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)" +
                  arguments + "}}");
}

// Builds the exact expected answer for a tool call. append_string turns reply into a quoted,
// escaped JSON string. isError reads true when failed is set. For example, reply "A\nB" becomes
// "A\\nB" inside the text member.
std::string text_result(const std::string& reply, bool failed = false) {
  std::string s;
  vorn_json::append_string(s, reply);
  return R"({"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":)" + s + R"(}],"isError":)" +
         (failed ? "true" : "false") + "}}";
}

// The request line without its (random) request id, and that id.
std::pair<std::string, std::string> strip_id(const std::string& line) {
  // Static, so the pattern is compiled once. It matches a 36-character id of lowercase hex digits
  // and dashes.
  static const std::regex id(R"re("request_id":"([0-9a-f-]{36})")re");
  std::smatch m;
  // With no id present, the line comes back unchanged with an empty id. The caller's length check
  // of 36 then fails.
  if (!std::regex_search(line, m, id)) return {line, ""};
  // Replaces every matching id with "*" but returns only the first one captured.
  return {std::regex_replace(line, id, R"("request_id":"*")"), m[1]};
}

// The client proposes one protocol version and the server answers with its own. The instructions
// length is compared exactly, so any edit to that text changes the expected 1382.
TEST(McpDispatch, Initialize) {
  const std::string r = exchange(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  const auto v = *vorn_json::parse(r);
  const Value* result = v.find("result");
  ASSERT_NE(result, nullptr) << r;
  EXPECT_EQ(result->find("protocolVersion")->as_string(), "2025-03-26");
  EXPECT_EQ(vorn_json::to_compact(*result->find("capabilities")), R"({"tools":{}})");
  EXPECT_EQ(vorn_json::to_compact(*result->find("serverInfo")), R"({"name":"vorn-link","version":"0.1.5-dev"})");
  EXPECT_EQ(result->find("instructions")->as_string().size(), 1382u);
}

// Each case runs in a fresh session with no handshake. The cases show several rules. A
// notification gives no answer. Version "1.0" is an invalid request. A batch answers only its
// request, as a one-element array. Tool names are case-sensitive. A task member is refused before
// any daemon contact.
TEST(McpDispatch, LibraryRequests) {
  struct Case {
    const char* message;
    const char* answer;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":"a","method":"ping"})", R"({"jsonrpc":"2.0","id":"a","result":{}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"prompts/list"})", R"({"jsonrpc":"2.0","id":1,"result":{"prompts":[]}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})",
       R"({"jsonrpc":"2.0","id":1,"result":{"resources":[]}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":"x"}})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"logging/setLevel","params":{"level":"info"}})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found"}})"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "none"},
      {R"({"jsonrpc":"1.0","id":1,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Invalid request"}})"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/cancelled"}])",
       R"([{"jsonrpc":"2.0","id":1,"result":{}}])"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"Wallet_list"}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"tool not found"}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"wallet_list","task":{}}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Tool does not support task-based invocation"}})"},
  };
  // The failing message is printed next to each mismatch so the failing case can be found.
  for (const auto& c : cases) EXPECT_EQ(exchange(c.message), c.answer) << c.message;

  // Expects 17 tools. The first is address_book_add, and it has exactly three members.
  const auto list = *vorn_json::parse(exchange(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"));
  const auto& tools = list.find("result")->find("tools")->items();
  ASSERT_EQ(tools.size(), 17u);
  EXPECT_EQ(tools[0].find("name")->as_string(), "address_book_add");
  EXPECT_EQ(tools[0].members().size(), 3u);  // name, description, inputSchema
  EXPECT_NE(tools[0].find("inputSchema"), nullptr);
}

// Argument type errors come back as JSON-RPC errors with code -32602, not as tool text. A number
// where an amount string is expected fails, and so does a negative duration. The daemon sees no
// request and nothing is logged.
TEST(ToolCalls, InvalidArgumentsNeverReachTheDaemon) {
  FakeDaemon daemon;
  link_test::SocketPathEnv env(daemon.path());
  link_test::LogCapture log;
  EXPECT_EQ(
      call("wallet_send", R"({"wallet":"w","recipient":"r","amount":1.5})"),
      R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"failed to deserialize parameters: invalid type: floating point `1.5`, expected a string"}})");
  EXPECT_EQ(
      call("request_slk", R"({"name":"n","wallet_names":[],"duration_secs":-1})"),
      R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"failed to deserialize parameters: invalid value: integer `-1`, expected u64"}})");
  EXPECT_TRUE(daemon.requests().empty());
  EXPECT_EQ(log.text(), "");
}

// The socket path names a file that does not exist in an empty private directory, so connecting
// fails with "No such file or directory". The tool still answers with a text result marked
// isError, not a JSON-RPC error.
TEST(ToolCalls, DaemonUnreachable) {
  const auto dir = link_test::make_private_dir();
  link_test::SocketPathEnv env((dir / "link.sock").string());
  link_test::LogCapture log;
  EXPECT_EQ(call("wallet_send", R"({"wallet":"w","recipient":"r","amount":"1","slk":"slk_SECRET"})"),
            text_result("ERROR: Could not reach VORN TUI: No such file or directory (os error 2)", true));
  EXPECT_EQ(call("wallet_swap", R"({"wallet":"w","input_mint":"SOL","output_mint":"USDC","amount":"1"})"),
            text_result("ERROR: Could not reach VORN TUI: No such file or directory (os error 2)", true));
  // The request is logged with its fields before the connection is tried. The failure is logged
  // with the wallet name.
  const std::string events = log.text();
  EXPECT_NE(events.find("info vorn_link::tools: wallet_send request wallet=\"w\" recipient=\"r\" amount=\"1\""),
            std::string::npos)
      << events;
  EXPECT_NE(
      events.find("error vorn_link::tools: Failed to communicate with TUI: No such file or directory (os error 2) "
                  "wallet=\"w\""),
      std::string::npos)
      << events;
  EXPECT_NE(events.find("Failed to communicate with TUI for swap: "), std::string::npos);
  // Nothing about sending is logged because the connection never opened. The key token in the
  // arguments never appears in the log.
  EXPECT_EQ(events.find("Sending"), std::string::npos);  // nothing from the client before it connects
  EXPECT_EQ(events.find("SECRET"), std::string::npos);
  // The private directory is removed by hand because nothing here cleans it up otherwise.
  std::filesystem::remove_all(dir);
}

struct ToolCase {
  // The tool name passed to tools/call.
  const char* tool;
  // Raw JSON text spliced in as the call's arguments.
  const char* arguments;
  const char* request;  // request line with "request_id":"*"; an envelope when keyed, inside a bridged request when it pays
  // The line the daemon sends back. Its request_id "x" differs from the id that was sent, yet the
  // answer is still used.
  const char* response;
  // The text the tool must answer. It is looked up in kFailedReplies to decide isError.
  const char* reply;
};

// A call with an slk argument wraps the request as {"slk","request"}. The paying tools wrap it in
// an envelope with receipt_follows. Several tools send a differently named request type.
// address_book_add fills in network only when it is absent, so an explicit empty string passes
// through. The filter members come out in a fixed order. wallet_sessions drops unknown arguments.
// The same key error reads "SLK ERROR" for wallet_token_send and "Unexpected response type" for
// slk_revoke.
const ToolCase kToolCases[] = {
    {"wallet_list", R"({})", R"({"type":"wallet_list","request_id":"*"})",
     R"({"type":"wallet_list","request_id":"x","wallets":[]})", "No wallets available."},
    {"wallet_balance", R"({"wallet":"main","slk":"slk_SECRET"})",
     R"({"slk":"slk_SECRET","request":{"type":"wallet_balance","request_id":"*","wallet_name":"main"}})",
     R"({"type":"wallet_balance","request_id":"x","sol_balance":"1.5","tokens":[]})",
     "SOL Balance: 1.5\nNo SPL tokens."},
    {"wallet_details", R"({"wallet":"a1b2"})", R"({"type":"wallet_details","request_id":"*","wallet_name":"a1b2"})",
     R"({"type":"wallet_details","request_id":"x","name":"Main","short_id":"a1b2","address":"A","network":"Solana"})",
     "Wallet: Main [a1b2]\nNetwork: Solana\nAddress: A"},
    {"wallet_receive", R"({"wallet":"main"})", R"({"type":"wallet_receive","request_id":"*","wallet_name":"main"})",
     R"({"type":"wallet_address","request_id":"x","address":"A","network":"Solana"})", "Receive address (Solana):\nA"},
    {"wallet_token_list", R"({"wallet":"main"})",
     R"({"type":"wallet_token_list","request_id":"*","wallet_name":"main"})",
     R"({"type":"token_list","request_id":"x","tokens":[]})", "No SPL tokens found in this wallet."},
    {"wallet_transactions", R"({"wallet":"main"})",
     R"({"type":"wallet_transactions","request_id":"*","wallet_name":"main","filter":null})",
     R"({"type":"wallet_transactions","request_id":"x","transactions":[],"total_count":3})", "No transactions found."},
    {"wallet_transactions", R"({"wallet":"main","filter":{"limit":5,"direction":"sent"}})",
     R"({"type":"wallet_transactions","request_id":"*","wallet_name":"main","filter":{"direction":"sent","limit":5}})",
     R"({"type":"wallet_transactions","request_id":"x","transactions":[],"total_count":0})", "No transactions found."},
    {"wallet_transactions", R"({"wallet":"main","filter":{}})",
     R"({"type":"wallet_transactions","request_id":"*","wallet_name":"main","filter":{}})",
     R"({"type":"wallet_transactions","request_id":"x","transactions":[],"total_count":0})", "No transactions found."},
    {"address_book_list", R"({})", R"({"type":"address_book_list","request_id":"*"})",
     R"({"type":"address_book_entries","request_id":"x","contacts":[]})", "Address book is empty."},
    {"address_book_add", R"({"name":"Al","address":"A"})",
     R"({"type":"address_book_add","request_id":"*","name":"Al","address":"A","network":"solana"})",
     R"({"type":"address_book_entry","request_id":"x","id":4,"name":"Al","address":"A","network":"solana","memo":null})",
     "Contact added (id: 4):\n  Name: Al\n  Address: A\n  Network: solana"},
    {"address_book_add", R"({"name":"Al","address":"A","network":"","memo":"m"})",
     R"({"type":"address_book_add","request_id":"*","name":"Al","address":"A","network":"","memo":"m"})",
     R"({"type":"error","request_id":"x","message":"Request denied by user"})", "ERROR: Request denied by user"},
    {"wallet_send", R"({"wallet":"main","recipient":"R","amount":"0.000000001"})",
     R"({"envelope":{"request":{"type":"wallet_send","request_id":"*","wallet_name":"main","recipient":"R","amount":"0.000000001"}},"receipt_follows":true})",
     R"({"type":"transaction_result","request_id":"x","success":true,"signature":"Sig","error":null})",
     "Transaction successful!\nSignature: Sig"},
    {"wallet_token_send", R"({"wallet":"main","mint":"M","recipient":"R","amount":"100.5","slk":"slk_SECRET"})",
     R"({"envelope":{"slk":"slk_SECRET","request":{"type":"wallet_token_send","request_id":"*","wallet_name":"main","mint":"M","recipient":"R","amount":"100.5"}},"receipt_follows":true})",
     R"({"type":"slk_validation_error","request_id":"x","error":{"code":"TOKEN_NOT_FOUND"}})",
     "SLK ERROR: SLK token not found"},
    {"wallet_swap", R"({"wallet":"main","input_mint":"SOL","output_mint":"USDC","amount":"max"})",
     R"({"envelope":{"request":{"type":"wallet_swap","request_id":"*","wallet_name":"main","input_mint":"SOL","output_mint":"USDC","amount":"max","slippage_bps":null,"platform":null}},"receipt_follows":true})",
     R"({"type":"swap_result","request_id":"x","success":false,"signature":null,"error":null,"input_mint":"SOL","output_mint":"USDC","input_amount":"1","output_amount":null,"price_impact":null,"platform":null,"platform_fee_bps":0})",
     "Swap failed: Unknown error"},
    {"request_slk",
     R"({"name":"bot","wallet_names":["main"],"duration_secs":3600,"can_send":true,"total_amount":"1.0"})",
     R"({"type":"request_slk","request_id":"*","name":"bot","wallet_names":["main"],"can_balance":false,"can_receive":false,"can_send":true,"can_sign":false,"max_amount_per_tx":null,"total_amount":"1.0","whitelist":[],"duration_secs":3600,"can_send_tokens":false,"allowed_tokens":[],"denied_tokens":[],"token_constraints":{},"can_swap":false,"max_slippage_bps":null})",
     R"({"type":"slk_created","request_id":"x","token":"slk_NEW","approved":false,"message":"no"})", "SLK DENIED: no"},
    {"get_slk_info", R"({"token":""})", R"({"type":"get_slk_info","request_id":"*","token":""})",
     R"({"type":"slk_info","request_id":"x","found":false,"info":null})",
     "SLK not found. The token may be invalid or expired."},
    {"slk_revoke", R"({"token":"slk_SECRET"})", R"({"type":"slk_revoke","request_id":"*","token":"slk_SECRET"})",
     R"({"type":"slk_validation_error","request_id":"x","error":{"code":"TOKEN_NOT_FOUND"}})",
     "ERROR: Unexpected response type"},
    {"wallet_connect", R"({"uri":"wc:abc@2?symKey=SECRET"})",
     R"({"type":"wc_connect","request_id":"*","uri":"wc:abc@2?symKey=SECRET"})",
     R"({"type":"wc_connect_result","request_id":"x","success":true,"message":"Pairing started"})",
     "OK: Pairing started"},
    {"wallet_sessions", R"({"ignored":1})", R"({"type":"wc_sessions","request_id":"*"})",
     R"({"type":"wc_session_list","request_id":"x","sessions":[]})", "No active WalletConnect sessions."},
    {"wallet_disconnect", R"({"session":"Jupiter"})",
     R"({"type":"wc_disconnect","request_id":"*","session":"Jupiter"})",
     R"({"type":"wc_connect_result","request_id":"x","success":true,"message":"?"})",
     "ERROR: Unexpected response type"},
};

// The replies above that report a failure: a denial, a key error, a failed
// swap, a refused key request, an unknown key, an answer of the wrong type.
const std::set<std::string> kFailedReplies = {"ERROR: Request denied by user", "SLK ERROR: SLK token not found",
                                              "Swap failed: Unknown error", "SLK DENIED: no",
                                              "SLK not found. The token may be invalid or expired.",
                                              "ERROR: Unexpected response type"};

// One daemon serves every case. Its answer is replaced before each call, and each call must add
// exactly one request.
TEST(ToolCalls, EveryToolSendsOneRequestAndAnswersOneText) {
  FakeDaemon daemon;
  link_test::SocketPathEnv env(daemon.path());
  link_test::LogCapture log;
  std::set<std::string> ids;
  for (const auto& c : kToolCases) {
    daemon.answer(std::string(c.response) + "\n");
    // Requests are counted before the call so the check below can tell exactly one new request was
    // added.
    const auto before = daemon.requests().size();
    EXPECT_EQ(call(c.tool, c.arguments), text_result(c.reply, kFailedReplies.contains(c.reply)))
        << c.tool << " " << c.arguments;
    const auto sent = daemon.requests();
    ASSERT_EQ(sent.size(), before + 1) << c.tool;
    // The random id is cut out so the rest of the line can be compared exactly.
    auto [line, id] = strip_id(sent.back());
    EXPECT_EQ(line, std::string(c.request) + "\n") << c.tool;
    EXPECT_EQ(id.size(), 36u);
    // Position 14 of the 8-4-4-4-12 text form is the UUID version digit.
    EXPECT_EQ(id[14], '4') << id;  // version 4
    ids.insert(id);
  }
  // The set equals the number of cases, so no two calls reused a request id.
  EXPECT_EQ(ids.size(), std::size(kToolCases));
  const std::string events = log.text();
  // Neither key tokens sent in calls nor the token created by request_slk reach the log. The
  // events that are logged name the action and its fields.
  EXPECT_EQ(events.find("SECRET"), std::string::npos) << events;
  EXPECT_EQ(events.find("slk_NEW"), std::string::npos) << events;
  EXPECT_NE(events.find("info vorn_link::socket: Sending request with SLK token"), std::string::npos);
  EXPECT_NE(events.find("info vorn_link::tools: request_slk request slk_name=\"bot\""), std::string::npos);
  EXPECT_NE(events.find("error vorn_link::tools: SLK validation error: SLK token not found wallet=\"main\""),
            std::string::npos);
  EXPECT_NE(events.find("error vorn_link::tools: Unexpected response type from TUI for wallet_disconnect request"),
            std::string::npos);
}

// The bridge takes its agent's key token from the environment (VORN_SLK and
// the like, read at start) when a tool call names none; a token in the call
// goes first.
TEST(ToolCalls, ACallWithoutATokenUsesTheOneGivenAtStart) {
  FakeDaemon daemon;
  link_test::SocketPathEnv env(daemon.path());
  daemon.answer(R"({"type":"wallet_list","request_id":"x","wallets":[]})" "\n");
  // The token applies to later calls until it is reset. It is a global setting, not part of the
  // session.
  vorn_link::set_ambient_key_token("slk_AMBIENT");
  (void)call("wallet_list", "{}");
  (void)call("wallet_list", R"({"slk":"slk_CALL"})");
  // Resetting to nullopt keeps this token out of the third call and out of later tests.
  vorn_link::set_ambient_key_token(std::nullopt);
  (void)call("wallet_list", "{}");
  const auto sent = daemon.requests();
  ASSERT_EQ(sent.size(), 3u);
  // With no slk argument, the start-up token wraps the request. A token in the call takes its
  // place. With neither, the request goes out bare.
  EXPECT_TRUE(sent[0].starts_with(R"({"slk":"slk_AMBIENT","request":{"type":"wallet_list",)")) << sent[0];
  EXPECT_TRUE(sent[1].starts_with(R"({"slk":"slk_CALL","request":{"type":"wallet_list",)")) << sent[1];
  EXPECT_TRUE(sent[2].starts_with(R"({"type":"wallet_list",)")) << sent[2];
}

// Picks the daemon's answer by request type. wallet_send is delayed 300 ms, while wallet_list
// answers at once.
TEST(ToolCalls, SlowCallsDoNotHoldUpOthers) {
  FakeDaemon daemon;
  link_test::SocketPathEnv env(daemon.path());
  daemon.respond([](const std::string& request) -> std::string {
    if (link_test::request_type(request) == "wallet_send") {
      return R"({"type":"transaction_result","request_id":"x","success":true,"signature":"S","error":null})"
             "\n";
    }
    return R"({"type":"wallet_list","request_id":"x","wallets":[]})"
           "\n";
  });
  daemon.delay("wallet_send", std::chrono::milliseconds(300));
  boost::asio::io_context io;
  auto session = std::make_shared<McpSession>(io.get_executor());
  std::vector<std::string> order;
  session->handle(
      *vorn_json::parse(
          R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wallet_send","arguments":{"wallet":"w","recipient":"r","amount":"1"}}})"),
      [&](Answer) { order.push_back("send"); });
  session->handle(
      *vorn_json::parse(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"wallet_list"}})"),
      [&](Answer) { order.push_back("list"); });
  // Both calls run concurrently on one io_context. The list call, sent second, must finish first.
  io.run();
  EXPECT_EQ(order, (std::vector<std::string>{"list", "send"}));
}

TEST(ToolCalls, ClosingASessionCancelsItsCalls) {
  FakeDaemon daemon;
  link_test::SocketPathEnv env(daemon.path());
  daemon.answer(R"({"type":"wallet_list","request_id":"x","wallets":[]})"
                "\n");
  // The 30-second delay means the call is still waiting when the timer below closes the session
  // 100 ms in.
  daemon.delay("wallet_list", std::chrono::seconds(30));
  boost::asio::io_context io;
  auto session = std::make_shared<McpSession>(io.get_executor());
  // The outer optional shows whether the callback ran. The inner one shows whether it carried a
  // message.
  std::optional<std::optional<Value>> answer;
  session->handle(
      *vorn_json::parse(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"wallet_list"}})"),
      [&](Answer a) { answer = std::move(a.message); });
  boost::asio::steady_timer later(io, std::chrono::milliseconds(100));
  later.async_wait([&](auto) { session->close(); });
  const auto start = std::chrono::steady_clock::now();
  io.run();
  // Closing must end the pending call quickly rather than wait out the daemon's delay.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(answer);
  // The callback runs with no message, so the call is dropped without an answer. The daemon still
  // got its one request.
  EXPECT_FALSE(*answer);  // dropped, not answered
  EXPECT_EQ(daemon.requests().size(), 1u);
}

}  // namespace
