// Small records and enums that exercise every reader path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/binding.hpp"
#include "json/read.hpp"

namespace fixtures {

using vorn_json::Error;
using vorn_json::In;

template <class T, class R>
std::expected<void, Error> assign(T& target, R&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  target = std::move(*result);
  return {};
}

// A record with an optional field, a required list with an alias, and a
// trailing field that the array form may leave off.
struct Limits {
  std::optional<std::string> max;
  std::vector<std::string> whitelist;
  std::optional<std::uint16_t> slippage;
};

// Read through a field table (json/binding.hpp).
inline std::expected<Limits, Error> read_limits(In in) {
  using vorn_json::key;
  using vorn_json::Presence;
  static constexpr auto kLimits = vorn_json::make_desc(
      "Limits", key("max_amount_per_tx", &Limits::max, Presence::Optional),
      vorn_json::also_named(key("whitelist", &Limits::whitelist), "allow"),
      key("max_slippage_bps", &Limits::slippage, Presence::Defaulted));
  return vorn_json::read_record<Limits>(in, kLimits, "struct Limits");
}

// A record that refuses keys it does not know (read by the record reader itself:
// field tables do not refuse unknown keys).
struct Strict {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
};
inline constexpr vorn_json::Field kStrictFields[] = {{"a"}, {"b", false}};
inline constexpr vorn_json::StructSpec kStrict{"struct Strict", kStrictFields, true};

inline std::expected<Strict, Error> read_strict(In in) {
  Strict out;
  auto r = vorn_json::read_struct(in, kStrict, [&](std::size_t i, In v) -> std::expected<void, Error> {
    return i == 0 ? assign(out.a, vorn_json::read_u64(v)) : assign(out.b, vorn_json::read_u64(v));
  });
  if (!r) return std::unexpected(r.error());
  return out;
}

// An internally tagged enum of two kinds.
struct Reply {
  std::size_t kind = 0;  // 0 ok, 1 error
  std::optional<std::string> request_id;
  std::uint64_t count = 0;
  std::string message;
};

inline constexpr std::string_view kReplyTags[] = {"ok", "error"};
inline constexpr vorn_json::TaggedSpec kReply{"internally tagged enum Reply", "type", kReplyTags};
inline constexpr vorn_json::Field kOkFields[] = {{"request_id"}, {"count"}};
inline constexpr vorn_json::Field kErrorFields[] = {{"request_id", false}, {"message"}};
inline constexpr vorn_json::StructSpec kOk{"struct variant Reply::Ok", kOkFields};
inline constexpr vorn_json::StructSpec kErrorKind{"struct variant Reply::Error", kErrorFields};

inline std::expected<Reply, Error> read_reply(In in) {
  auto kind = vorn_json::read_tag(in, kReply);
  if (!kind) return std::unexpected(kind.error());
  Reply out;
  out.kind = *kind;
  std::expected<void, Error> r;
  if (*kind == 0) {
    r = vorn_json::read_variant(in, kReply, kOk, [&](std::size_t i, In v) -> std::expected<void, Error> {
      return i == 0 ? assign(out.request_id, vorn_json::read_string(v)) : assign(out.count, vorn_json::read_u64(v));
    });
  } else {
    r = vorn_json::read_variant(in, kReply, kErrorKind, [&](std::size_t i, In v) -> std::expected<void, Error> {
      return i == 0 ? assign(out.request_id, vorn_json::read_optional(v, vorn_json::read_string))
                    : assign(out.message, vorn_json::read_string(v));
    });
  }
  if (!r) return std::unexpected(r.error());
  return out;
}

// A unit enum with an alias.
inline constexpr std::string_view kNetNames[] = {"mainnet", "devnet"};
inline constexpr std::pair<std::string_view, std::size_t> kNetAliases[] = {{"main", 0}};
inline constexpr vorn_json::UnitEnumSpec kNet{"enum Net", kNetNames, kNetAliases};

inline std::expected<std::size_t, Error> read_net(In in) { return vorn_json::read_unit_enum(in, kNet); }

}  // namespace fixtures
