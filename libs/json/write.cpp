/*
 * Turns a Value tree into JSON text, either compact or indented two spaces per level, and puts
 * object members into sorted, one-per-key form. append_compact and append_pretty walk containers
 * recursively and hand every scalar to append_scalar and every string and key to append_string.
 * Both writers emit members in stored order and never merge repeated keys. to_compact_in_place
 * first adds up an upper bound of the compact size, reserves that much once, then runs the same
 * append_compact walk.
 */
#include "json/write.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "json/float_text.hpp"

namespace vorn_json {
namespace {

// Marks the bytes a string literal cannot hold as they stand: every control from 0x00 to 0x1F, the
// quote and the backslash. Bytes from 0x80 up are unmarked, so UTF-8 sequences pass through
// untouched, and so does 0x7F.
constexpr auto kNeedsEscape = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

template <class Int>
void append_int(std::string& out, Int n) {
  // 24 bytes hold any 64-bit integer: the longest, -9223372036854775808, is 20 characters.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

void append_scalar(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
    case Kind::UInt: append_int(out, v.as_uint()); break;
    case Kind::Int: append_int(out, v.as_int()); break;
    case Kind::Float: out += float_text(v.as_float()); break;
    case Kind::String: append_string(out, v.as_string()); break;
    // Containers append nothing here; both callers handle arrays and objects before falling back
    // to this.
    case Kind::Array:
    case Kind::Object: break;
  }
}

void newline(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

// Example at depth 0: an array of 1 and 2 becomes "[\n  1,\n  2\n]". Each item starts on a new
// line one level deeper, and the closing bracket returns to the container's own depth.
void append_pretty(std::string& out, const Value& v, std::size_t depth) {
  if (v.is_array()) {
    const auto& items = v.items();
    // Empty containers stay on one line as [] or {}, with no newline between the brackets.
    if (items.empty()) {
      out += "[]";
      return;
    }
    out.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out.push_back(',');
      newline(out, depth + 1);
      append_pretty(out, items[i], depth + 1);
    }
    newline(out, depth);
    out.push_back(']');
  } else if (v.is_object()) {
    const auto& members = v.members();
    if (members.empty()) {
      out += "{}";
      return;
    }
    out.push_back('{');
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i) out.push_back(',');
      newline(out, depth + 1);
      append_string(out, members[i].key);
      out += ": ";
      append_pretty(out, members[i].value, depth + 1);
    }
    newline(out, depth);
    out.push_back('}');
  } else {
    append_scalar(out, v);
  }
}

}  // namespace

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // start is the first byte not yet copied, so runs of bytes that need no escape are copied in one
  // append when an escapable byte or the end is reached.
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (!kNeedsEscape[c]) continue;
    out.append(s.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  // Copies the tail after the last escape, or the whole string when nothing needed escaping.
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

void append_compact(std::string& out, const Value& v) {
  if (v.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : v.items()) {
      if (!first) out.push_back(',');
      first = false;
      append_compact(out, item);
    }
    out.push_back(']');
  } else if (v.is_object()) {
    out.push_back('{');
    bool first = true;
    for (const auto& m : v.members()) {
      if (!first) out.push_back(',');
      first = false;
      append_string(out, m.key);
      out.push_back(':');
      append_compact(out, m.value);
    }
    out.push_back('}');
  } else {
    append_scalar(out, v);
  }
}

std::string to_compact(const Value& v) {
  std::string out;
  append_compact(out, v);
  return out;
}

namespace {

// At least as many bytes as the compact text of `s` as a literal takes.
std::size_t string_size_bound(std::string_view s) {
  std::size_t n = 2 + s.size();
  for (const char c : s) {
    if (kNeedsEscape[static_cast<unsigned char>(c)]) n += 5;  // "\u00xx" at most
  }
  return n;
}

std::size_t compact_size_bound(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
    case Kind::Bool:
    case Kind::UInt:
    case Kind::Int:
    case Kind::Float: return 32;  // the longest number or keyword text
    case Kind::String: return string_size_bound(v.as_string());
    case Kind::Array: {
      // Two brackets plus one comma per item; this counts one comma more than is written, which
      // keeps the sum an upper bound.
      std::size_t n = 2;
      for (const auto& item : v.items()) n += compact_size_bound(item) + 1;
      return n;
    }
    case Kind::Object: {
      std::size_t n = 2;
      // Per member: the key literal, the value, a colon and a comma.
      for (const auto& m : v.members()) n += string_size_bound(m.key) + compact_size_bound(m.value) + 2;
      return n;
    }
  }
  return 0;
}

}  // namespace

std::string to_compact_in_place(const Value& v, std::size_t spare) {
  std::string out;
  // With the bound reserved before the walk, append_compact writes into storage of that capacity
  // instead of growing the string step by step. spare leaves room for text the caller appends
  // afterwards.
  out.reserve(compact_size_bound(v) + spare);
  append_compact(out, v);
  return out;
}

std::string to_pretty(const Value& v) {
  std::string out;
  append_pretty(out, v, 0);
  return out;
}

void sort_keys(Value& v) {
  if (v.is_array()) {
    for (auto& item : v.items()) sort_keys(item);
    return;
  }
  if (!v.is_object()) return;
  auto& members = v.members();
  // Sorting indices rather than members lets ties on a key fall back to the original position, so
  // within a run of equal keys the last-written member sorts last.
  std::vector<std::size_t> order(members.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int c = members[a].key.compare(members[b].key);
    return c != 0 ? c < 0 : a < b;
  });
  // Within a run of equal keys the last written one wins.
  std::vector<Member> unique;
  unique.reserve(members.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Keeps only the last entry of each run of equal keys. Example: members b, a, b sort to a,
    // first b, second b; the first b is skipped because the next entry has the same key, which
    // leaves a and the second b.
    if (k + 1 < order.size() && members[order[k + 1]].key == members[order[k]].key) continue;
    unique.push_back(std::move(members[order[k]]));
  }
  members = std::move(unique);
  // Values are sorted only after duplicates are dropped, so the dropped members are never visited.
  for (auto& m : members) sort_keys(m.value);
}

}  // namespace vorn_json
