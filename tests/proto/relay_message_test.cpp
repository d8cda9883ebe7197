/*
 * Checks the framing around requests and responses: the envelope pairing an optional key token
 * with a request, the relay frames (request, response, ping, pong), the bridge's lines that add a
 * receipt flag, and the answer receipt. Each is written to exact JSON and read back equal. The
 * readers' allowances, such as any field order, extra fields, positional arrays and integer
 * variant tags inside frames, are pinned alongside the exact error messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "proto/relay_message.hpp"

namespace {

using zere_zover::McpRequest;
using zere_zover::BridgedRequest;
using zere_zover::McpRequestEnvelope;
using zere_zover::McpResponse;
using zere_zover::RelayMessage;

// One request shared by all tests, with kSendJson its exact compact form, spliced into larger
// texts so every case carries the same request.
const McpRequest kSend{McpRequest::WalletSend{"r1", "main", "Rcpt", "1"}};
constexpr const char* kSendJson =
    R"({"type":"wallet_send","request_id":"r1","wallet_name":"main","recipient":"Rcpt","amount":"1"})";

// With no token the "slk" key is left out entirely, and with one it is written before "request".
// Reading treats a null slk like an absent one but keeps an empty string as a present, empty
// token. It skips unknown fields and also takes the array form [slk, request].
TEST(McpRequestEnvelope, TokenFirstAndLeftOutWhenNone) {
  EXPECT_EQ(zere_zover::to_json(McpRequestEnvelope{std::nullopt, kSend}), std::string(R"({"request":)") + kSendJson + "}");
  EXPECT_EQ(zere_zover::to_json(McpRequestEnvelope{"tok", kSend}),
            std::string(R"({"slk":"tok","request":)") + kSendJson + "}");

  struct Case {
    std::string text;
    std::optional<std::string> slk;
  } cases[] = {
      {std::string(R"({"request":)") + kSendJson + R"(,"slk":"tok"})", "tok"},
      {std::string(R"({"slk":null,"request":)") + kSendJson + "}", std::nullopt},
      {std::string(R"({"slk":"","request":)") + kSendJson + R"(,"extra":[1]})", ""},
      {std::string(R"(["tok",)") + kSendJson + "]", "tok"},
  };
  for (const auto& c : cases) {
    auto e = zere_zover::envelope_from_text(c.text);
    ASSERT_TRUE(e) << c.text << ": " << e.error().to_string();
    EXPECT_EQ(e->slk, c.slk);
    EXPECT_EQ(e->request, kSend);
  }
  // The envelope read from the case with an extra field writes back without it, and the empty
  // token survives as "slk":"".
  EXPECT_EQ(zere_zover::to_json(*zere_zover::envelope_from_text(cases[2].text)),
            std::string(R"({"slk":"","request":)") + kSendJson + "}");
}

// agent_line_from_text accepts either an envelope or a bare request; envelope_from_text accepts
// only an envelope and reports the first problem found.
TEST(McpRequestEnvelope, FailuresAndAgentLines) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {std::string(R"({"slk":5,"request":)") + kSendJson + "}", "invalid type: integer `5`, expected a string"},
      {std::string(R"({"request":)") + kSendJson + R"(,"request":)" + kSendJson + "}", "duplicate field `request`"},
      {R"({"slk":"tok"})", "missing field `request`"},
      {R"(["tok"])", "invalid length 1, expected struct McpRequestEnvelope with 2 elements"},
      {R"(7)", "invalid type: integer `7`, expected struct McpRequestEnvelope"},
  };
  for (const auto& c : cases) {
    auto r = zere_zover::envelope_from_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
  }

  // A bare request with a stray "slk" is no envelope: it runs without a token.
  auto bare = zere_zover::agent_line_from_text(
      R"({"type":"wallet_list","request_id":"r","slk":"tok"})");
  ASSERT_TRUE(bare) << bare.error().to_string();
  // The "slk" key was skipped as an unknown field of the request, so no token is taken from it.
  EXPECT_FALSE(bare->slk);
  EXPECT_EQ(bare->request, (McpRequest{McpRequest::WalletList{"r"}}));

  // A trailing newline, as a line read from a socket would have, is accepted.
  auto wrapped = zere_zover::agent_line_from_text(std::string(R"({"slk":"t","request":)") + kSendJson + "}\n");
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->slk, "t");

  auto neither = zere_zover::agent_line_from_text(R"({"type":"nope"})");
  ASSERT_FALSE(neither);
  // When a line is neither form, the error is the request reader's unknown-variant message, not
  // the envelope reader's missing-field message.
  EXPECT_EQ(neither.error().message.rfind("unknown variant `nope`", 0), 0u);

  // The token must not appear anywhere in the envelope's debug text.
  EXPECT_EQ(zere_zover::debug_text(McpRequestEnvelope{"slk_live_secret", kSend}).find("slk_live_secret"),
            std::string::npos);
}

// Frames are tagged by "type". Ping and pong carry nothing else, and request and response frames
// carry their own request_id next to the nested envelope or response.
TEST(RelayMessage, FramesWrittenAndReadBack) {
  const RelayMessage request{RelayMessage::Request{"f1", McpRequestEnvelope{"tok", kSend}}};
  // A default Error's message is empty, so the frame's response writes "message":"".
  const RelayMessage response{
      RelayMessage::Response{"f1", zere_zover::error_response(std::optional<std::string>("r1"), zere_zover::McpResponse::Error{}.message)}};
  struct Case {
    RelayMessage frame;
    std::string json;
  } cases[] = {
      {request, std::string(R"({"type":"request","request_id":"f1","envelope":{"slk":"tok","request":)") + kSendJson +
                    "}}"},
      {response, R"({"type":"response","request_id":"f1","response":{"type":"error","request_id":"r1","message":""}})"},
      {RelayMessage{RelayMessage::Ping{}}, R"({"type":"ping"})"},
      {RelayMessage{RelayMessage::Pong{}}, R"({"type":"pong"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zere_zover::to_json(c.frame), c.json);
    auto back = zere_zover::relay_message_from_text(c.json);
    ASSERT_TRUE(back) << c.json << ": " << back.error().to_string();
    EXPECT_EQ(*back, c.frame);
  }

  // The type key may come last in a frame and still picks the variant.
  auto type_last = zere_zover::relay_message_from_text(std::string(R"({"request_id":"f1","envelope":{"slk":"tok","request":)") +
                                                  kSendJson + R"(},"type":"request"})");
  ASSERT_TRUE(type_last);
  EXPECT_EQ(*type_last, request);

  // Unknown fields on a ping are skipped.
  auto ping_extra = zere_zover::relay_message_from_text(R"({"type":"ping","ts":5})");
  ASSERT_TRUE(ping_extra);
  EXPECT_EQ(*ping_extra, RelayMessage{RelayMessage::Ping{}});

  // Inside a frame the request's and the response's tags may be variant indexes.
  auto indexed = zere_zover::relay_message_from_text(
      R"({"type":"request","request_id":"f","envelope":{"request":{"type":1,"request_id":"r1","wallet_name":"main","recipient":"Rcpt","amount":"1"}}})");
  ASSERT_TRUE(indexed) << indexed.error().to_string();
  EXPECT_EQ(std::get<RelayMessage::Request>(indexed->kind).envelope.request, kSend);
  auto indexed_response = zere_zover::relay_message_from_text(
      R"({"type":"response","request_id":"f","response":{"type":4,"request_id":null,"message":"m"}})");
  ASSERT_TRUE(indexed_response) << indexed_response.error().to_string();
}

// Frame tags are lowercase. Fields are checked in text order, so a wrong request_id is reported
// before anything inside the envelope. A nested integer tag must be below the variant count: 20
// response variants make 20 out of range.
TEST(RelayMessage, Failures) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"type":"Ping"})", "unknown variant `Ping`, expected one of `request`, `response`, `ping`, `pong`"},
      {R"({"type":0})", "invalid type: integer `0`, expected variant identifier"},
      {R"({"request_id":"f"})", "missing field `type`"},
      {R"({"type":"ping","type":"ping"})", "duplicate field `type`"},
      {R"({"type":"request","request_id":"f"})", "missing field `envelope`"},
      {R"({"type":"request","envelope":{"request":{"type":"wallet_list","request_id":"r"}}})", "missing field `request_id`"},
      {R"({"type":"request","request_id":5,"envelope":{}})", "invalid type: integer `5`, expected a string"},
      {R"({"type":"request","request_id":"f","envelope":{"request":{"type":"nope","request_id":"r"}}})",
       "unknown variant `nope`, expected one of `wallet_receive`, `wallet_send`, `wallet_list`, `request_slk`, "
       "`get_slk_info`, `wallet_token_list`, `wallet_token_send`, `wallet_details`, `wallet_balance`, "
       "`wallet_transactions`, `address_book_list`, `address_book_add`, `slk_revoke`, `wallet_swap`, `wc_connect`, "
       "`wc_sessions`, `wc_disconnect`"},
      {R"({"type":"response","request_id":"f","response":{"type":"error"}})", "missing field `message`"},
      {R"({"type":"response","request_id":"f","response":{"type":"error","message":"m"},"response":{}})",
       "duplicate field `response`"},
      {R"(["request","f"])", "invalid length 1, expected struct variant RelayMessage::Request with 2 elements"},
      {R"(null)", "invalid type: null, expected internally tagged enum RelayMessage"},
      {R"({"type":"response","request_id":"f","response":{"type":20,"message":"m"}})",
       "invalid value: integer `20`, expected variant index 0 <= i < 20"},
  };
  // Every case must fail with exactly its message.
  for (const auto& c : cases) {
    auto r = zere_zover::relay_message_from_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
  }
}

// The bridge's own lines on the agent socket: a paying request whose receipt
// follows its answer, and that receipt.
TEST(BridgedRequest, ABridgesLineAndAPlainAgentsLinesAlike) {
  // bridged_line_from_text reads the bridge's form (an envelope plus receipt_follows) and also
  // every plain agent form: an envelope object, an envelope array or a bare request. The plain
  // forms always read with receipt_follows false.
  const std::string send_json = kSendJson;
  EXPECT_EQ(zere_zover::to_json(BridgedRequest{{"tok", kSend}, true}),
            R"({"envelope":{"slk":"tok","request":)" + send_json + R"(},"receipt_follows":true})");
  struct Case {
    std::string line;
    std::optional<std::string> slk;
    bool receipt_follows;
  } cases[] = {
      {R"({"envelope":{"slk":"tok","request":)" + send_json + R"(},"receipt_follows":true})", "tok", true},
      {R"({"envelope":{"request":)" + send_json + R"(},"receipt_follows":true})", std::nullopt, true},
      {R"({"envelope":{"request":)" + send_json + R"(},"receipt_follows":false})", std::nullopt, false},
      // A plain agent's lines: no receipt follows.
      {R"({"slk":"tok","request":)" + send_json + "}", "tok", false},
      {R"(["tok",)" + send_json + "]", "tok", false},
      {send_json, std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto read = zere_zover::bridged_line_from_text(c.line);
    ASSERT_TRUE(read) << c.line << ": " << read.error().to_string();
    EXPECT_EQ(read->envelope.slk, c.slk) << c.line;
    EXPECT_EQ(read->envelope.request, kSend) << c.line;
    EXPECT_EQ(read->receipt_follows, c.receipt_follows) << c.line;
  }
  // A line that is nothing is refused as a plain agent's would be.
  auto neither = zere_zover::bridged_line_from_text(R"({"type":"nope"})");
  ASSERT_FALSE(neither);
  EXPECT_EQ(neither.error().message, zere_zover::agent_line_from_text(R"({"type":"nope"})").error().message);
}

// The receipt's one field, handed_on, must be present and a boolean; a string or an empty object
// fails to read.
TEST(AnswerReceipt, WrittenAndRead) {
  EXPECT_EQ(zere_zover::to_json(zere_zover::AnswerReceipt{true}), R"({"handed_on":true})");
  EXPECT_EQ(zere_zover::to_json(zere_zover::AnswerReceipt{false}), R"({"handed_on":false})");
  EXPECT_EQ(zere_zover::answer_receipt_from_text(R"({"handed_on":true})"), zere_zover::AnswerReceipt{true});
  EXPECT_FALSE(zere_zover::answer_receipt_from_text(R"({"handed_on":"yes"})"));
  EXPECT_FALSE(zere_zover::answer_receipt_from_text("{}"));
}

}  // namespace
