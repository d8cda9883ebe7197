/*
 * Turns an HTTP request into a parsed JSON document, answering 415 for a non-JSON content type,
 * 413 for an oversized body, and 400 for a failed read or malformed JSON. Shape faults become a
 * 422 text that names the field path. Field readers push path segments onto the trail only while
 * an error travels outwards, so the innermost segment is pushed first and render_path prints the
 * trail in reverse.
 */
#include "web/body_extract.hpp"
#include "codec/ascii.hpp"

#include <cctype>

#include "json/parse.hpp"

namespace vorn_web {
namespace {

// Strips only spaces and tabs, so " application/json\t" becomes "application/json".
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// A trail of {"2", index} then {"wallet_ids", key} is walked backwards to give "wallet_ids[2]".
// Index segments never take a dot, and keys take one only after the first segment.
std::string render_path(const Trail& trail) {
  std::string out;
  bool first = true;
  for (auto it = trail.rbegin(); it != trail.rend(); ++it) {
    if (it->index) {
      out += "[" + it->text + "]";
    } else {
      if (!first) out += '.';
      out += it->text;
    }
    first = false;
  }
  return out;
}

bool is_json_content_type(std::string_view content_type) {
  // "Application/Problem+JSON; charset=utf-8" is cut at ';', trimmed and lowered to
  // "application/problem+json", which passes through the "+json" branch.
  auto media = vorn_codec::ascii_lower(trim(content_type.substr(0, content_type.find(';'))));
  auto slash = media.find('/');
  if (slash == std::string::npos) return false;
  std::string_view type = std::string_view(media).substr(0, slash);
  std::string_view subtype = std::string_view(media).substr(slash + 1);
  if (type != "application") return false;
  // The size test refuses a bare "+json" subtype with nothing before the plus.
  return subtype == "json" || (subtype.size() > 5 && subtype.ends_with("+json"));
}

std::expected<vorn_json::Value, HttpReply> parse_json_body(const HttpRequest& request) {
  // Content type is checked before size and read failure, so a wrong type gets 415 even for an
  // oversized body.
  if (!request.content_type || !is_json_content_type(*request.content_type)) {
    return std::unexpected(plain_text(415, "Expected request with `Content-Type: application/json`"));
  }
  if (request.body_read == BodyRead::TooLarge) {
    return std::unexpected(plain_text(413, "Failed to buffer the request body: length limit exceeded"));
  }
  if (request.body_read == BodyRead::Failed) {
    return std::unexpected(plain_text(400, "Failed to buffer the request body: " + request.body_failure));
  }
  auto parsed = vorn_json::parse_prefix(request.body);
  if (parsed) {
    // A well-formed first value followed by text that check_trailing refuses becomes the same 400
    // as malformed JSON.
    if (auto trailing = vorn_json::check_trailing(request.body, parsed->end); !trailing) {
      parsed = std::unexpected(std::move(trailing.error()));
    }
  }
  if (!parsed) {
    return std::unexpected(plain_text(400, "Failed to parse the request body as JSON: " + parsed.error().to_string()));
  }
  return std::move(parsed->value);
}

HttpReply shape_rejection(const Trail& trail, const vorn_json::Error& error) {
  std::string text = "Failed to deserialize the JSON body into the target type: ";
  if (auto path = render_path(trail); !path.empty()) text += path + ": ";
  text += error.to_string();
  return plain_text(422, std::move(text));
}

std::expected<void, vorn_json::Error> read_record(vorn_json::In in, const vorn_json::StructSpec& spec, Trail& trail,
                                                  const FieldFn& field) {
  // The form is taken before reading, so a failure is labelled "[i]" in the array form and by key
  // name in the object form. The field's own deeper segments stay ahead of that label.
  const bool array_form = in.value.is_array();
  return vorn_json::read_struct(in, spec, [&](std::size_t index, vorn_json::In value) -> std::expected<void, vorn_json::Error> {
    auto r = field(index, value, trail);
    if (!r) {
      if (array_form) {
        trail.push_back({std::to_string(index), true});
      } else {
        trail.push_back({std::string(spec.fields[index].name), false});
      }
    }
    return r;
  });
}

std::expected<std::vector<std::string>, vorn_json::Error> read_string_list(vorn_json::In in, Trail& trail) {
  // A non-array fails without a trail segment; the caller's record labels it.
  if (!in.value.is_array()) return std::unexpected(vorn_json::invalid_type(in, "a sequence"));
  std::vector<std::string> out;
  const auto& items = in.value.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto s = vorn_json::read_string(in.at(items[i]));
    if (!s) {
      // A bad element adds its index, so the second element failing reads as "[1]".
      trail.push_back({std::to_string(i), true});
      return std::unexpected(std::move(s.error()));
    }
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace vorn_web
