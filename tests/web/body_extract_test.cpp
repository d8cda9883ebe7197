/*
 * Checks how the server reads JSON request bodies before any daemon command is sent. A wrong or
 * absent content type answers 415, malformed JSON 400, a body of the wrong shape 422 and an
 * oversized body 413, each as plain text. Other tests pin which media types, array forms and extra
 * keys are accepted, and what command then reaches the daemon. The BodyRejections fixture gives
 * every test a daemon that answers each command with {"done":true} and a server pointed at it.
 */
#include <gtest/gtest.h>

#include "web_harness.hpp"

namespace {

using webtest::Call;
using webtest::FakeDaemon;
using webtest::Server;

class BodyRejections : public ::testing::Test {
 protected:
  // Declared before server so that the daemon and its directory already exist when the server is
  // built from them.
  FakeDaemon daemon{webtest::answer_ok(R"({"done":true})")};
  Server server{daemon.dir.path()};

  // Every call is a POST. The type defaults to application/json and may be passed as nullopt,
  // which the case table expects to be refused like a wrong type.
  webtest::Reply send(const std::string& target, std::optional<std::string> body,
                      std::optional<std::string> type = std::string("application/json")) {
    Call c;
    c.method = "POST";
    c.target = target;
    c.body = std::move(body);
    c.content_type = std::move(type);
    return webtest::call(server.port(), c);
  }
};

TEST_F(BodyRejections, RejectionsAnswerPlainTextWithoutContactingTheDaemon) {
  struct Case {
    std::string target;
    std::optional<std::string> body;
    std::optional<std::string> type;
    unsigned status;
    std::string text;
  };
  // Shape errors start with kShape and JSON syntax errors with kSyntax. Both end with the line and
  // the 1-based column of the last character read: for example, column 20 for the x after an
  // 18-character object and a space, and column 0 for an empty body.
  const std::string kShape = "Failed to deserialize the JSON body into the target type: ";
  const std::string kSyntax = "Failed to parse the request body as JSON: ";
  // Field errors are prefixed with a path to the bad value, such as wallet_ids[0],
  // token_constraints.Mint1.total_budget, or [1] for an array position. Integer fields are
  // range-checked: 70000 is above the u16 maximum of 65535, and -1 is below zero. A string where
  // an i64 is expected is a type error rather than a conversion.
  const std::vector<Case> cases = {
      {"/api/requests/approve", R"({"request_id":"r"})", "text/plain", 415,
       "Expected request with `Content-Type: application/json`"},
      {"/api/requests/approve", R"({"request_id":"r"})", std::nullopt, 415,
       "Expected request with `Content-Type: application/json`"},
      {"/api/requests/approve", "", "application/json", 400, kSyntax + "EOF while parsing a value at line 1 column 0"},
      {"/api/requests/approve", R"({"request_id":"r"} x)", "application/json", 400,
       kSyntax + "trailing characters at line 1 column 20"},
      {"/api/requests/approve", R"({"request_id":)", "application/json", 400,
       kSyntax + "EOF while parsing a value at line 1 column 14"},
      {"/api/requests/approve", "{}", "application/json", 422, kShape + "missing field `request_id` at line 1 column 2"},
      {"/api/requests/approve", R"({"request_id":"a","request_id":"b"})", "application/json", 422,
       kShape + "duplicate field `request_id` at line 1 column 30"},
      {"/api/requests/approve", R"({"request_id":5})", "application/json", 422,
       kShape + "request_id: invalid type: integer `5`, expected a string at line 1 column 15"},
      {"/api/requests/approve", R"("r")", "application/json", 422,
       kShape + "invalid type: string \"r\", expected struct RequestIdBody at line 1 column 3"},
      {"/api/wallets/send", R"({"wallet_id":"w","recipient":"r","amount":0.5})", "application/json", 422,
       kShape + "amount: invalid type: floating point `0.5`, expected a string at line 1 column 45"},
      // The earlier send named back is read like the body's other optional texts.
      {"/api/wallets/send", R"({"wallet_id":"w","recipient":"r","amount":"1","send_despite":5})", "application/json",
       422, kShape + "send_despite: invalid type: integer `5`, expected a string at line 1 column 62"},
      {"/api/wallets/send-token", R"({"wallet_id":"w","mint":"M","recipient":"r","amount":"1","send_despite":true})",
       "application/json", 422,
       kShape + "send_despite: invalid type: boolean `true`, expected a string at line 1 column 76"},
      {"/api/wallets/send", R"(["w","r"])", "application/json", 422,
       kShape + "invalid length 2, expected struct SendBody with 3 elements at line 1 column 9"},
      {"/api/wallets/send", R"(["w",5,"1"])", "application/json", 422,
       kShape + "[1]: invalid type: integer `5`, expected a string at line 1 column 6"},
      {"/api/slks/create", R"({"name":"k","wallet_ids":[1]})", "application/json", 422,
       kShape + "wallet_ids[0]: invalid type: integer `1`, expected a string at line 1 column 27"},
      {"/api/slks/create", R"({"name":"k","wallet_ids":[],"token_constraints":{"Mint1":{"total_budget":7}}})",
       "application/json", 422,
       kShape + "token_constraints.Mint1.total_budget: invalid type: integer `7`, expected a string at line 1 column 74"},
      {"/api/slks/create", R"({"name":"k","wallet_ids":[],"token_constraints":{"M":{"recipient_whitelist":null}}})",
       "application/json", 422,
       kShape + "token_constraints.M.recipient_whitelist: invalid type: null, expected a sequence at line 1 column 80"},
      {"/api/slks/create", R"({"name":"k","wallet_ids":[],"max_slippage_bps":70000})", "application/json", 422,
       kShape + "max_slippage_bps: invalid value: integer `70000`, expected u16 at line 1 column 52"},
      {"/api/wallets/swap", R"({"wallet_id":"w","input_mint":"a","output_mint":"b","amount":"1","slippage_bps":-1})",
       "application/json", 422,
       kShape + "slippage_bps: invalid value: integer `-1`, expected u16 at line 1 column 82"},
      {"/api/wallets/settings", R"({"wallet_id":"w","auto_refresh_secs":1.5})", "application/json", 422,
       kShape + "auto_refresh_secs: invalid type: floating point `1.5`, expected u64 at line 1 column 40"},
      {"/api/address-book/delete", R"({"id":"3"})", "application/json", 422,
       kShape + "id: invalid type: string \"3\", expected i64 at line 1 column 9"},
      {"/api/wallets/create", R"(["only-name"])", "application/json", 422,
       kShape + "invalid length 1, expected struct CreateWalletBody with 3 elements at line 1 column 13"},
  };
  for (const auto& c : cases) {
    auto reply = send(c.target, c.body, c.type);
    EXPECT_EQ(reply.status, c.status) << c.target << " " << c.body.value_or("<none>");
    EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(reply.body, c.text) << c.body.value_or("<none>");
  }
  // After all the cases, no rejected body has produced any daemon command.
  EXPECT_TRUE(daemon.received().empty());
}

TEST_F(BodyRejections, JsonMediaTypesWithParametersAndSuffixesAreAccepted) {
  // The type check ignores case and parameters and accepts a +json suffix; the second loop
  // refuses, with 415, types that only resemble JSON.
  for (const char* type : {"application/json", "application/json; charset=utf-8", "Application/JSON",
                           "application/vnd.api+json"}) {
    auto reply = send("/api/requests/deny", R"({"request_id":"r"})", type);
    EXPECT_EQ(reply.status, 200u) << type;
  }
  for (const char* type : {"text/json", "application/jsonx", "application/+json2", "json"}) {
    EXPECT_EQ(send("/api/requests/deny", R"({"request_id":"r"})", type).status, 415u) << type;
  }
}

TEST_F(BodyRejections, BodyOverTwoMebibytesIsTooLarge) {
  // 3 << 20 is 3 MiB of filler, beyond the 2 MiB limit.
  std::string big = R"({"request_id":")" + std::string(3 << 20, 'a') + R"("})";
  auto reply = send("/api/requests/approve", big);
  EXPECT_EQ(reply.status, 413u);
  EXPECT_EQ(reply.body, "Failed to buffer the request body: length limit exceeded");
  EXPECT_TRUE(daemon.received().empty());
  // Just under the limit still decodes.
  std::string fits = R"({"request_id":")" + std::string((2 << 20) - 20, 'a') + R"("})";
  EXPECT_EQ(send("/api/requests/approve", fits).status, 200u);
}

TEST_F(BodyRejections, ArrayFormAndExtraKeysAreAccepted) {
  // The array form maps by position, so ["r1"] becomes request_id r1.
  EXPECT_EQ(send("/api/requests/approve", R"(["r1"])").status, 200u);
  EXPECT_EQ(daemon.last_action(), R"({"type":"ApproveRequest","params":{"request_id":"r1"}})");
  // The unknown memo key is accepted and left out of the WalletSend command.
  EXPECT_EQ(send("/api/wallets/send", R"({"wallet_id":"w","recipient":"r","amount":"0.5","memo":{"x":[1]}})").status,
            200u);
  EXPECT_EQ(daemon.last_action(),
            R"({"type":"WalletSend","params":{"wallet_id":"w","recipient":"r","amount":"0.5"}})");
}

TEST_F(BodyRejections, RoutesWithoutBodyIgnoreWhateverIsSent) {
  Call c;
  c.method = "POST";
  c.target = "/api/relay/enable";
  c.body = "not json";
  c.content_type = "text/plain";
  // This route takes no body, so neither the text nor its text/plain type is checked, and
  // RelayEnable is sent.
  EXPECT_EQ(webtest::call(server.port(), c).status, 200u);
  EXPECT_EQ(daemon.last_action(), R"({"type":"RelayEnable"})");
}

}  // namespace
