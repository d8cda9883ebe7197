#include "web/envelope.hpp"

#include <utility>

#include "json/write.hpp"

namespace vorn_web::api {
namespace {

// The data may be a seed or a private key: the text is written into storage
// sized first (no freed pieces of a growing text), and the document's own
// strings are wiped.
HttpReply json_reply(vorn_json::Value v) {
  vorn_json::sort_keys(v);
  HttpReply reply{200, kJsonType, vorn_json::to_compact_in_place(v), {}, nullptr};
  v.wipe_strings();
  return reply;
}

}  // namespace

HttpReply ok(vorn_json::Value data) {
  auto v = vorn_json::Value::object();
  v.set("data", std::move(data));
  v.set("ok", true);
  return json_reply(std::move(v));
}

HttpReply err(std::string text) {
  auto v = vorn_json::Value::object();
  v.set("error", std::move(text));
  v.set("ok", false);
  return json_reply(std::move(v));
}

HttpReply password_required(std::string wallet_id) {
  auto v = vorn_json::Value::object();
  v.set("ok", false);
  v.set("password_required", true);
  v.set("wallet_id", std::move(wallet_id));
  return json_reply(std::move(v));
}

HttpReply answer_lost_reply(std::string text, std::optional<std::string> not_known,
                            std::optional<std::string> command_id) {
  auto v = vorn_json::Value::object();
  v.set("answer_lost", true);
  if (command_id) v.set("command_id", std::move(*command_id));
  v.set("error", std::move(text));
  if (not_known) v.set("not_known", std::move(*not_known));
  v.set("ok", false);
  return json_reply(std::move(v));
}

}  // namespace vorn_web::api
