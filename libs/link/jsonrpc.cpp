/*
 * Sorts one parsed JSON value into a JSON-RPC request, notification, response or nothing valid,
 * and builds result and error envelopes. is_initialize_request and is_message both go through
 * classify, so its rules on version and id decide what counts as a message anywhere.
 */
#include "link/jsonrpc.hpp"

namespace vorn_link::jsonrpc {

Message classify(const vorn_json::Value& v) {
  Message m;
  if (!v.is_object()) return m;
  const vorn_json::Value* version = v.find("jsonrpc");
  if (version == nullptr || !version->is_string() || version->as_string() != "2.0") return m;
  const vorn_json::Value* id = v.find("id");
  // Floating-point, boolean and null ids fail here, so a message that names a method but has such
  // an id stays Invalid.
  const bool id_ok =
      id != nullptr && (id->is_string() || id->kind() == vorn_json::Kind::UInt || id->kind() == vorn_json::Kind::Int);
  if (const vorn_json::Value* method = v.find("method")) {
    if (!method->is_string()) return m;
    m.method = method->as_string();
    m.params = v.find("params");
    // Only a missing id makes a notification; "id": null counts as present, fails id_ok and leaves
    // the shape Invalid.
    if (id == nullptr) {
      m.shape = Shape::Notification;
    } else if (id_ok) {
      m.shape = Shape::Request;
      m.id = *id;
    }
    return m;
  }
  // A response needs a string or integer id and a result or error member; having both still
  // passes.
  if (id_ok && (v.find("result") != nullptr || v.find("error") != nullptr)) {
    m.shape = Shape::Response;
    m.id = *id;
  }
  return m;
}

vorn_json::Value result(const vorn_json::Value& id, vorn_json::Value r) {
  return vorn_json::Value::object().set("jsonrpc", "2.0").set("id", id).set("result", std::move(r));
}

vorn_json::Value error(const vorn_json::Value& id, const McpError& e) {
  return vorn_json::Value::object()
      .set("jsonrpc", "2.0")
      .set("id", id)
      .set("error", vorn_json::Value::object().set("code", e.code).set("message", e.message));
}

bool is_initialize_request(const vorn_json::Value& v) {
  const Message m = classify(v);
  return m.shape == Shape::Request && m.method == "initialize";
}

bool is_message(const vorn_json::Value& v) {
  if (!v.is_array()) return classify(v).shape != Shape::Invalid;
  if (v.items().empty()) return false;
  // Nested arrays are refused, so batches are one level deep, and one bad member rejects the whole
  // batch.
  for (const auto& item : v.items())
    if (item.is_array() || !is_message(item)) return false;
  return true;
}

}  // namespace vorn_link::jsonrpc
