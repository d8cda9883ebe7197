// The reader, writer and debug text of records with a field table
// (json/binding.hpp), so the three can never disagree.
//
// A record type T opts in with a function found by argument-dependent lookup:
//   constexpr auto describe(std::type_identity<T>) {
//     return vorn_core::json::make_desc("TokenInfo", key("mint", &TokenInfo::mint), ...);
//   }
// Types with a hand-written form (tagged enumerations) specialise Codec<T> instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <span>
#include <variant>
#include <vector>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "codec/wipe.hpp"
#include "core/debug_text.hpp"
#include "json/binding.hpp"
#include "json/codec_values.hpp"
#include "json/read.hpp"
#include "json/write.hpp"

namespace vorn_core::json {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::Value;

using vorn_json::also_named;
using vorn_json::base_key;
using vorn_json::Bind;
using vorn_json::Desc;
using vorn_json::Described;
using vorn_json::Emit;
using vorn_json::field_specs;
using vorn_json::is_optional;
using vorn_json::key;
using vorn_json::make_desc;
using vorn_json::Presence;
using vorn_json::read_bound_field;
using vorn_json::read_by;
using vorn_json::secret;

// Read, write and debug text of one value type. The primary template serves
// records that have a field table.
template <class T>
struct Codec;

// ---- Field-table driven reading, writing and debug text ----

template <class M>
std::expected<void, Error> read_into(In in, M& dst) {
  return vorn_json::store(dst, Codec<M>::read(in));
}

// Reads the fields of `out` from an object or array form; with `tagged`, as the
// body of that internally tagged enumeration's variant.
template <class T, class... M>
std::expected<void, Error> read_fields(In in, T& out, const Desc<T, M...>& desc, std::string_view expecting,
                                       const vorn_json::TaggedSpec* tagged = nullptr) {
  return vorn_json::read_bound(
      in, out, desc, expecting, [](In v, auto& member) { return read_into(v, member); }, tagged);
}

template <class T, class M>
void write_field(Value& object, const T& record, const Bind<T, M>& b) {
  const M& value = record.*(b.member);
  if constexpr (is_optional<M>::value) {
    if (b.emit == Emit::SkipWhenNone && !value) return;
  }
  object.set(std::string(b.name), Codec<M>::write(value));
}

// Appends the fields of `record` to `object` in declared order.
template <class T, class... M>
void write_fields(Value& object, const T& record, const Desc<T, M...>& desc) {
  std::apply([&](const auto&... b) { (write_field(object, record, b), ...); }, desc.binds);
}

template <class T, class M>
void debug_field(std::string& out, const T& record, const Bind<T, M>& b, bool& first) {
  if (!first) out += ", ";
  first = false;
  out += b.name;
  out += ": ";
  const M& value = record.*(b.member);
  if (!b.secret) {
    Codec<M>::debug(out, value);
  } else if constexpr (is_optional<M>::value) {
    out += value ? "Some(" + std::string(kRedacted) + ")" : std::string("None");
  } else {
    out += kRedacted;
  }
}

// "Name { a: 1, b: \"x\" }", or "Name" when the record has no fields.
template <class T, class... M>
void debug_fields(std::string& out, const T& record, const Desc<T, M...>& desc) {
  out += desc.name;
  if constexpr (sizeof...(M) > 0) {
    out += " { ";
    bool first = true;
    std::apply([&](const auto&... b) { (debug_field(out, record, b, first), ...); }, desc.binds);
    out += " }";
  }
}

// Wipes every field the table marks secret that holds text, once the record
// has been used: a parsed password or key token must not linger in freed memory.
template <class M>
void wipe_secret_value(M& value) {
  if constexpr (std::is_same_v<M, std::string>) {
    vorn_codec::wipe_text(value);
  } else if constexpr (is_optional<M>::value) {
    if (value) wipe_secret_value(*value);
  }
}

template <class T, class... M>
void wipe_secret_fields(T& record, const Desc<T, M...>& desc) {
  std::apply([&](const auto&... b) { ((b.secret ? wipe_secret_value(record.*(b.member)) : void()), ...); },
             desc.binds);
}

template <Described T>
struct Codec<T> {
  static std::expected<T, Error> read(In in) {
    const auto desc = describe(std::type_identity<T>{});
    T out{};
    const std::string expecting = "struct " + std::string(desc.name);
    if (auto r = read_fields(in, out, desc, expecting); !r) return std::unexpected(std::move(r.error()));
    return out;
  }
  static Value write(const T& record) {
    Value object = Value::object();
    write_fields(object, record, describe(std::type_identity<T>{}));
    return object;
  }
  static void debug(std::string& out, const T& record) { debug_fields(out, record, describe(std::type_identity<T>{})); }
};

// ---- Value types (read as the JSON library reads them) ----

template <>
struct Codec<std::string> : vorn_json::Reader<std::string> {
  static Value write(const std::string& s) { return Value(s); }
  static void debug(std::string& out, const std::string& s) { out += debug_quote(s); }
};

template <>
struct Codec<bool> : vorn_json::Reader<bool> {
  static Value write(bool b) { return Value(b); }
  static void debug(std::string& out, bool b) { out += b ? "true" : "false"; }
};

template <class I>
struct IntegerCodec : vorn_json::Reader<I> {
  static Value write(I n) { return Value(n); }
  static void debug(std::string& out, I n) { out += std::to_string(n); }
};
template <>
struct Codec<std::uint8_t> : IntegerCodec<std::uint8_t> {};
template <>
struct Codec<std::uint16_t> : IntegerCodec<std::uint16_t> {};
template <>
struct Codec<std::uint32_t> : IntegerCodec<std::uint32_t> {};
template <>
struct Codec<std::uint64_t> : IntegerCodec<std::uint64_t> {};
template <>
struct Codec<std::int64_t> : IntegerCodec<std::int64_t> {};

template <>
struct Codec<vorn_codec::Uuid> : vorn_json::Reader<vorn_codec::Uuid> {
  static Value write(const vorn_codec::Uuid& u) { return vorn_json::write_uuid(u); }
  static void debug(std::string& out, const vorn_codec::Uuid& u) { out += vorn_codec::to_string(u); }
};

template <>
struct Codec<vorn_codec::UtcTime> : vorn_json::Reader<vorn_codec::UtcTime> {
  static Value write(vorn_codec::UtcTime t) { return vorn_json::write_time(t); }
  static void debug(std::string& out, vorn_codec::UtcTime t) { out += vorn_codec::format_rfc3339(t); }
};

// Any JSON value, kept as it came (a payload read or passed on by someone else).
template <>
struct Codec<Value> : vorn_json::Reader<Value> {
  static Value write(const Value& v) { return v; }
  static void debug(std::string& out, const Value& v) { out += vorn_json::to_compact(v); }
};

template <class V>
struct Codec<std::optional<V>> {
  static std::expected<std::optional<V>, Error> read(In in) {
    return vorn_json::read_optional(in, [](In i) { return Codec<V>::read(i); });
  }
  static Value write(const std::optional<V>& v) { return v ? Codec<V>::write(*v) : Value(); }
  static void debug(std::string& out, const std::optional<V>& v) {
    if (!v) {
      out += "None";
      return;
    }
    out += "Some(";
    Codec<V>::debug(out, *v);
    out += ")";
  }
};

template <class V>
struct Codec<std::vector<V>> {
  static std::expected<std::vector<V>, Error> read(In in) {
    return vorn_json::read_vec(in, [](In i) { return Codec<V>::read(i); });
  }
  static Value write(const std::vector<V>& items) {
    Value array = Value::array();
    for (const auto& item : items) array.push(Codec<V>::write(item));
    return array;
  }
  static void debug(std::string& out, const std::vector<V>& items) {
    out += "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out += ", ";
      Codec<V>::debug(out, items[i]);
    }
    out += "]";
  }
};

template <class V>
struct Codec<std::map<std::string, V>> {
  static std::expected<std::map<std::string, V>, Error> read(In in) {
    return vorn_json::read_map(in, [](In i) { return Codec<V>::read(i); });
  }
  static Value write(const std::map<std::string, V>& entries) {
    Value object = Value::object();
    for (const auto& [key, value] : entries) object.set(key, Codec<V>::write(value));
    return object;
  }
  static void debug(std::string& out, const std::map<std::string, V>& entries) {
    out += "{";
    bool first = true;
    for (const auto& [key, value] : entries) {
      if (!first) out += ", ";
      first = false;
      out += debug_quote(key);
      out += ": ";
      Codec<V>::debug(out, value);
    }
    out += "}";
  }
};

// The debug text of any value with a Codec.
template <class T>
std::string debug_text(const T& value) {
  std::string out;
  Codec<T>::debug(out, value);
  return out;
}

}  // namespace vorn_core::json

// ---- Internally tagged enumerations over std::variant ----
// The variant's alternatives, in declared order, are described records; `tags`
// lists their tag texts in the same order.

namespace vorn_core::json {

template <class Variant, class Alt>
std::expected<Variant, Error> read_alternative(In in, const vorn_json::TaggedSpec& tagged,
                                               std::string_view expecting_prefix) {
  const auto desc = describe(std::type_identity<Alt>{});
  Alt out{};
  const std::string expecting = std::string(expecting_prefix) + std::string(desc.name);
  if (auto r = read_fields(in, out, desc, expecting, &tagged); !r) return std::unexpected(std::move(r.error()));
  return Variant{std::in_place_type<Alt>, std::move(out)};
}

template <class Variant, std::size_t... I>
std::expected<Variant, Error> read_alternative_at(In in, const vorn_json::TaggedSpec& tagged,
                                                  std::string_view expecting_prefix, std::size_t index,
                                                  std::index_sequence<I...>) {
  std::expected<Variant, Error> result = std::unexpected(Error{});
  ((index == I ? (void)(result = read_alternative<Variant, std::variant_alternative_t<I, Variant>>(
                            in, tagged, expecting_prefix))
               : void()),
   ...);
  return result;
}

// Reads the tag, then the chosen variant's fields, described for errors as
// `expecting_prefix` + the variant's name ("struct variant McpRequest::" + "WalletSend").
template <class Variant>
std::expected<Variant, Error> read_tagged(In in, const vorn_json::TaggedSpec& tagged,
                                          std::string_view expecting_prefix) {
  auto index = vorn_json::read_tag(in, tagged);
  if (!index) return std::unexpected(std::move(index.error()));
  return read_alternative_at<Variant>(in, tagged, expecting_prefix, *index,
                                      std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// The tag first, then the variant's fields in declared order.
template <class Variant>
Value write_tagged(const Variant& v, std::string_view tag_key, std::span<const std::string_view> tags) {
  Value object = Value::object();
  object.set(std::string(tag_key), Value(tags[v.index()]));
  std::visit(
      [&](const auto& alt) {
        write_fields(object, alt, describe(std::type_identity<std::decay_t<decltype(alt)>>{}));
      },
      v);
  return object;
}

template <class Variant>
void debug_tagged(std::string& out, const Variant& v) {
  std::visit([&](const auto& alt) { debug_fields(out, alt, describe(std::type_identity<std::decay_t<decltype(alt)>>{})); },
             v);
}

}  // namespace vorn_core::json
