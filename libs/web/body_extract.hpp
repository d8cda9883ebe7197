// Decoding a JSON request body into a record, with the rejection texts a client
// sees: 415 wrong content type, 413/400 unreadable body, 400 not JSON, 422 wrong shape.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "json/value.hpp"
#include "web/http_types.hpp"

namespace vorn_web {

// Where in the body a fault lies: keys and "[index]" elements, innermost first
// while an error travels outwards.
struct PathSegment {
  std::string text;
  bool index = false;
};
using Trail = std::vector<PathSegment>;

// "token_constraints.Mint.total_budget", "wallet_ids[2]"; empty for the record itself.
std::string render_path(const Trail& trail);

// True for application/json and application/<anything>+json, parameters allowed.
bool is_json_content_type(std::string_view content_type);

// Checks content type, body completeness and size, and JSON well-formedness.
std::expected<vorn_json::Value, HttpReply> parse_json_body(const HttpRequest& request);
// The 422 answer for a body of the wrong shape.
HttpReply shape_rejection(const Trail& trail, const vorn_json::Error& error);

template <class F>
auto extract_body(const HttpRequest& request, F&& read)
    -> std::expected<typename std::invoke_result_t<F, vorn_json::In, Trail&>::value_type, HttpReply> {
  auto doc = parse_json_body(request);
  if (!doc) return std::unexpected(std::move(doc.error()));
  // The body may carry a password: the parsed document's copy is wiped.
  struct WipeDocument {
    vorn_json::Value& doc;
    ~WipeDocument() { doc.wipe_strings(); }
  } wipe_document{*doc};
  Trail trail;
  auto record = read(vorn_json::In{*doc, vorn_json::Source::Text, request.body}, trail);
  if (!record) return std::unexpected(shape_rejection(trail, record.error()));
  return std::move(*record);
}

// ---- Field readers that record the path of a failure ----

using FieldFn = std::function<std::expected<void, vorn_json::Error>(std::size_t index, vorn_json::In value,
                                                                    Trail& trail)>;

// vorn_json::read_struct, adding the failing field (key, or "[i]" in the array form) to the trail.
std::expected<void, vorn_json::Error> read_record(vorn_json::In in, const vorn_json::StructSpec& spec, Trail& trail,
                                                  const FieldFn& field);

std::expected<std::vector<std::string>, vorn_json::Error> read_string_list(vorn_json::In in, Trail& trail);

using vorn_json::store;

template <class T, class F>
std::expected<void, vorn_json::Error> store_optional(std::optional<T>& target, vorn_json::In in, F&& read) {
  return store(target, vorn_json::read_optional(in, std::forward<F>(read)));
}

}  // namespace vorn_web
