/*
 * Tests the line protocol between client and daemon, in which each command, response and event is
 * one compact JSON line. Golden strings pin the exact bytes written, including member order,
 * escaping, when data appears and the trailing newline. The reading tests pin which shapes are
 * accepted (an object in any member order, or a positional array) and the exact error messages for
 * the rest. A command that cannot be read becomes an error reply with an empty id. The debug
 * renderings hide credential members.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/parse.hpp"
#include "proto/daemon_messages.hpp"

namespace {

using namespace zere_zover;
using A = DaemonAction;
using vorn_json::Value;

// The parse result is dereferenced without a check, so every literal passed here must be valid
// JSON.
Value json(const char* text) { return *vorn_json::parse(text); }

TEST(DaemonMessages, GoldenLines) {
  // The action is written as an object tagged by "type", and to_line is to_json plus a trailing
  // newline.
  EXPECT_EQ(to_line(DaemonCommand{"c1", {A::WalletList{}}}), R"({"id":"c1","action":{"type":"WalletList"}})" "\n");
  // The data's keys come out sorted at every depth ("a" before "z", and "b" before "y" inside
  // "a"). The embedded newline is escaped as backslash-n, while the non-ASCII character is written
  // as it is.
  EXPECT_EQ(to_line(ok_response("c1", json(R"({"z":1,"a":{"y":null,"b":"ü\n"}})"))),
            "{\"id\":\"c1\",\"status\":\"ok\",\"data\":{\"a\":{\"b\":\"ü\\n\",\"y\":null},\"z\":1}}\n");
  // With no data argument, the data member is left out entirely.
  EXPECT_EQ(to_json(ok_response("c1")), R"({"id":"c1","status":"ok"})");
  // An explicit null Value is different from no data: it is written as "data":null.
  EXPECT_EQ(to_json(ok_response("c1", Value())), R"({"id":"c1","status":"ok","data":null})");
  EXPECT_EQ(to_json(error_response("c1", "Wallet not found")), R"({"id":"c1","status":"error","error":"Wallet not found"})");
  EXPECT_EQ(to_json(password_required_response("c1", "w1")),
            R"({"id":"c1","status":"password_required","data":{"wallet_id":"w1"}})");
  // The event's data members come out sorted (action, description, request_id), not in argument
  // order.
  EXPECT_EQ(to_json(request_received_event("r1", "wallet_send", "Send 1 SOL")),
            R"({"event":"request_received","data":{"action":"wallet_send","description":"Send 1 SOL","request_id":"r1"}})");
  // An event with empty data still writes the data member, as null.
  EXPECT_EQ(to_json(DaemonEvent{DaemonEventType::Shutdown, {}}), R"({"event":"shutdown","data":null})");
}

TEST(DaemonMessages, EventTypesHaveWireTextsAndNames) {
  const std::pair<const char*, const char*> expected[] = {
      {"request_received", "RequestReceived"}, {"request_resolved", "RequestResolved"},
      {"balance_updated", "BalanceUpdated"},   {"tokens_updated", "TokensUpdated"},
      {"slk_changed", "SlkChanged"},           {"wc_session_event", "WcSessionEvent"},
      {"shutdown", "Shutdown"},                {"relay_state_changed", "RelayStateChanged"},
      {"send_settled", "SendSettled"},
  };
  // The cast assumes the enumerators run from 0 to 8 in the order of expected. Reordering either
  // side breaks the pairing.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto t = static_cast<DaemonEventType>(i);
    EXPECT_EQ(wire_text(t), expected[i].first);
    EXPECT_EQ(display_name(t), expected[i].second);
    const std::string line = std::string(R"({"event":")") + expected[i].first + R"(","data":null})";
    auto e = daemon_event_from_text(line);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->event, t);
    // The display name is not a wire text.
    EXPECT_FALSE(daemon_event_from_text(std::string(R"({"event":")") + expected[i].second + R"(","data":1})"));
  }
}

TEST(DaemonMessages, ResponseReading) {
  // Every case below must read successfully and compare equal to want.
  struct Case {
    const char* line;
    DaemonResponse want;
  } cases[] = {
      {R"({"id":"a","status":"ok","data":null})", ok_response("a")},
      {R"({"id":"a","status":"ok"})", ok_response("a")},
      {R"({"status":"error","id":"a","x":[1]})", DaemonResponse{"a", DaemonResponseStatus::Error, {}, {}}},
      {R"({"id":"a","status":"error","error":null})", DaemonResponse{"a", DaemonResponseStatus::Error, {}, {}}},
      {R"({"id":"a","status":{"password_required":null},"data":{"wallet_id":"w"}})",
       password_required_response("a", "w")},
      {R"(["a","ok",null,null])", ok_response("a")},
      {" {\"id\":\"\",\"status\":\"error\",\"error\":\"Invalid command: x\"}\t\r",
       error_response("", "Invalid command: x")},
  };
  for (const auto& c : cases) {
    auto r = daemon_response_from_text(c.line);
    // gtest evaluates the streamed message only when the assertion fails, so r.error() is reached
    // only when there is an error.
    ASSERT_TRUE(r.has_value()) << c.line << ": " << r.error().to_string();
    EXPECT_EQ(*r, c.want) << c.line;
  }
  // The status words are case sensitive, a repeated member is refused, and text after the first
  // value is refused. The array form needs exactly four elements: id, status, data, error.
  const std::pair<const char*, const char*> failures[] = {
      {R"({"id":"a","status":"Ok"})", "unknown variant `Ok`, expected one of `ok`, `error`, `password_required`"},
      {R"({"id":5,"status":"ok"})", "invalid type: integer `5`, expected a string"},
      {R"({"id":"a","status":"ok","error":5})", "invalid type: integer `5`, expected a string"},
      {R"({"status":"ok"})", "missing field `id`"},
      {R"({"id":"a"})", "missing field `status`"},
      {R"({"id":"a","id":"b","status":"ok"})", "duplicate field `id`"},
      {R"(["a","ok",null])", "invalid length 3, expected struct DaemonResponse with 4 elements"},
      {R"({"id":"a","status":"ok"}{"id":"b","status":"ok"})", "trailing characters"},
      {"", "EOF while parsing a value"},
  };
  for (const auto& [line, message] : failures) {
    auto r = daemon_response_from_text(line);
    ASSERT_FALSE(r.has_value()) << line;
    EXPECT_EQ(r.error().message, message) << line;
  }
}

TEST(DaemonMessages, EventNeedsDataButAcceptsNull) {
  // The event's data member is required, but null is an accepted value for it.
  EXPECT_FALSE(daemon_event_from_text(R"({"event":"shutdown"})"));
  EXPECT_EQ(daemon_event_from_text(R"({"event":"shutdown"})").error().message, "missing field `data`");
  // Members may come in any order, and the unknown member "more" is skipped.
  EXPECT_TRUE(daemon_event_from_text(R"({"data":null,"event":"shutdown","more":{}})"));
  EXPECT_TRUE(daemon_event_from_text(R"(["tokens_updated",{"wallet_id":"w"}])"));
  EXPECT_FALSE(daemon_event_from_text(R"({"event":"Shutdown","data":null})"));
}

TEST(DaemonMessages, CommandFailuresBecomeInvalidCommandReplies) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":"c1"})", "missing field `action` at line 1 column 11"},
      {R"({"action":{"type":"WalletList"}})", "missing field `id` at line 1 column 32"},
      {R"({"id":7,"action":{"type":"WalletList"}})", "invalid type: integer `7`, expected a string at line 1 column 7"},
      {R"({"id":"a","id":"b","action":{"type":"WalletList"}})", "duplicate field `id` at line 1 column 14"},
      {R"("x")", "invalid type: string \"x\", expected struct DaemonCommand at line 1 column 3"},
      {R"([])", "invalid length 0, expected struct DaemonCommand with 2 elements at line 1 column 2"},
      {R"(["a"])", "invalid length 1, expected struct DaemonCommand with 2 elements at line 1 column 5"},
      {R"(["a",{"type":"WalletList"},3])", "trailing characters at line 1 column 28"},
      {R"({"id":"c1","action":{"type":"Nope"}})", nullptr},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [line, message] : cases) {
    auto r = daemon_command_from_text(line);
    ASSERT_FALSE(r.has_value()) << line;
    const auto reply = invalid_command_response(r.error());
    EXPECT_EQ(reply.id, "");
    EXPECT_EQ(reply.status, DaemonResponseStatus::Error);
    EXPECT_FALSE(reply.data.has_value());
    ASSERT_TRUE(reply.error.has_value());
    EXPECT_TRUE(reply.error->starts_with("Invalid command: "));
    if (message) {
      EXPECT_EQ(*reply.error, std::string("Invalid command: ") + message) << line;
    }
  }
  // In the array form the action can also be positional, written as [type, {fields}].
  auto array_form = daemon_command_from_text(R"(["c2",["AddressBookDelete",{"id":1}]])");
  ASSERT_TRUE(array_form.has_value());
  EXPECT_EQ(*array_form, (DaemonCommand{"c2", {A::AddressBookDelete{1}}}));
}

// The password field is replaced by [REDACTED]. In data, seed_phrase, private_key and token
// members are hidden even inside arrays, while other members such as name stay readable.
TEST(DaemonMessages, DebugRenderingsRedactCredentials) {
  EXPECT_EQ(debug_text(DaemonCommand{"c", {A::WalletExportSeed{"w", "hunter2"}}}),
            R"(DaemonCommand { id: "c", action: WalletExportSeed { wallet_id: "w", password: [REDACTED] } })");
  const auto reply = ok_response("c", json(R"({"seed_phrase":"abandon","private_key":"5K","nested":[{"token":"slk_x"}],"name":"n"})"));
  const std::string text = debug_text(reply);
  for (const char* secret : {"abandon", "5K", "slk_x"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  EXPECT_NE(text.find("\"name\":\"n\""), std::string::npos);
  EXPECT_EQ(debug_text(DaemonEvent{DaemonEventType::SlkChanged, json(R"({"token":"t"})")}),
            R"(DaemonEvent { event: SlkChanged, data: {"token":"[REDACTED]"} })");
}

}  // namespace
