// Field tables for plain records: one table per record names its JSON keys in
// declared order with the member each one fills and what a missing key means, so
// the key list and the members can never disagree.
//
// A record type T opts in with a function found by argument-dependent lookup:
//   constexpr auto describe(std::type_identity<T>) {
//     return vorn_json::make_desc("TokenInfo", key("mint", &TokenInfo::mint), ...);
//   }
// or a reader passes its table to read_bound itself. Members are read through
// Reader<M>; a field with a form of its own names its reader (read_by).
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
#include <vector>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "json/codec_values.hpp"
#include "json/read.hpp"

namespace vorn_json {

// What a missing key (object form) or a left-off value (array form) means.
enum class Presence : std::uint8_t {
  Required,   // missing key fails; the array form needs the value
  Optional,   // missing key keeps the initial value; the array form needs the value
  Defaulted,  // missing key or a left-off array tail keeps the initial value
};

// Whether an empty optional is written as null or left out.
enum class Emit : std::uint8_t { Always, SkipWhenNone };

template <class M>
using MemberReader = std::expected<M, Error> (*)(In);

template <class T, class M>
struct Bind {
  std::string_view name;
  M T::*member = nullptr;
  Presence presence = Presence::Required;
  Emit emit = Emit::Always;
  bool secret = false;             // shown redacted in debug text
  std::string_view alias = {};     // another key that names the same field
  MemberReader<M> reader = nullptr;  // the field's own form; null reads it as its type
};

template <class T, class M>
constexpr Bind<T, M> key(std::string_view name, M T::*member, Presence presence = Presence::Required,
                          Emit emit = Emit::Always) {
  return Bind<T, M>{name, member, presence, emit, false, {}, nullptr};
}

// A field that T inherits from a base record, bound as T's own, so that one
// table can list base and own fields in any order: base_key<T>("a", &T::a).
template <class T, class B, class M>
  requires std::is_base_of_v<B, T>
constexpr Bind<T, M> base_key(std::string_view name, M B::*member, Presence presence = Presence::Required,
                              Emit emit = Emit::Always) {
  return Bind<T, M>{name, static_cast<M T::*>(member), presence, emit, false, {}, nullptr};
}

// A field whose value is a credential: its debug text never shows it.
template <class T, class M>
constexpr Bind<T, M> secret(Bind<T, M> b) {
  b.secret = true;
  return b;
}

// A field that is also read under a second key.
template <class T, class M>
constexpr Bind<T, M> also_named(Bind<T, M> b, std::string_view alias) {
  b.alias = alias;
  return b;
}

// A field read by its own reader rather than its type's.
template <class T, class M>
constexpr Bind<T, M> read_by(Bind<T, M> b, std::type_identity_t<MemberReader<M>> reader) {
  b.reader = reader;
  return b;
}

template <class T, class... M>
struct Desc {
  std::string_view name;  // the record's or variant's own name, "TokenInfo"
  std::tuple<Bind<T, M>...> binds;
};

template <class T, class... M>
constexpr Desc<T, M...> make_desc(std::string_view name, Bind<T, M>... binds) {
  return Desc<T, M...>{name, std::tuple<Bind<T, M>...>{binds...}};
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
concept Described = requires { describe(std::type_identity<T>{}); };

// Reads one value type. The primary template serves records that have a field table.
template <class T>
struct Reader;

// A type with a Reader.
template <class T>
concept Readable = requires(In in) { Reader<T>::read(in); };

// Reads a member through its type's Reader.
struct ReadMember {
  template <Readable M>
  std::expected<void, Error> operator()(In in, M& dst) const {
    return store(dst, Reader<M>::read(in));
  }
};

// ---- Field-table driven reading ----

template <class T, class M, class R>
std::expected<void, Error> read_bind(In in, T& out, const Bind<T, M>& b, R& read) {
  if constexpr (std::is_invocable_v<R&, In, M&>) {
    if (b.reader != nullptr) return store(out.*(b.member), b.reader(in));
    return read(in, out.*(b.member));
  } else {
    // A member type with no reader of its own: the table names one (read_by).
    return store(out.*(b.member), b.reader(in));
  }
}

template <class T, class M>
constexpr Field field_spec(const Bind<T, M>& b) {
  return Field{b.name, b.presence == Presence::Required, b.presence == Presence::Defaulted, b.alias};
}

template <class T, class Tuple, class R, std::size_t... I>
std::expected<void, Error> read_bound_at([[maybe_unused]] std::size_t index, [[maybe_unused]] In in,
                                         [[maybe_unused]] T& out, [[maybe_unused]] const Tuple& binds,
                                         [[maybe_unused]] R& read, std::index_sequence<I...>) {
  std::expected<void, Error> result;
  ((index == I ? (void)(result = read_bind(in, out, std::get<I>(binds), read)) : void()), ...);
  return result;
}

// Reads the value of the field at `index` of the table into its member of
// `out` through `read(value, member)`, which takes every member type of the
// table (fields with a reader of their own use that instead).
template <class T, class... M, class R>
std::expected<void, Error> read_bound_field(std::size_t index, In in, T& out, const Desc<T, M...>& desc, R&& read) {
  return read_bound_at(index, in, out, desc.binds, read, std::index_sequence_for<M...>{});
}

template <class T, class M, std::size_t N, class R>
std::expected<void, Error> read_bound_field(std::size_t index, In in, T& out, const std::array<Bind<T, M>, N>& binds,
                                            R&& read) {
  return read_bind(in, out, binds[index], read);
}

// The table's keys as the record reader takes them: names, aliases and what a missing key means.
template <class T, class... M>
constexpr std::array<Field, sizeof...(M)> field_specs(const Desc<T, M...>& desc) {
  return std::apply([](const auto&... b) { return std::array<Field, sizeof...(M)>{field_spec(b)...}; }, desc.binds);
}

// A table whose fields all have one type, as a plain array.
template <class T, class M, std::size_t N>
constexpr std::array<Field, N> field_specs(const std::array<Bind<T, M>, N>& binds) {
  std::array<Field, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = field_spec(binds[i]);
  return out;
}

// Reads the fields of `out` from an object or array form through its table
// (a Desc or an array of one field type), failing as `expecting`; with
// `tagged`, as the body of that internally tagged enumeration's variant.
template <class T, class Table, class R = ReadMember>
std::expected<void, Error> read_bound(In in, T& out, const Table& table, std::string_view expecting, R read = {},
                                      const TaggedSpec* tagged = nullptr) {
  const auto fields = field_specs(table);
  const StructSpec spec{expecting, fields, false};
  const FieldReader reader = [&](std::size_t index, In value) {
    return read_bound_field(index, value, out, table, read);
  };
  if (tagged != nullptr) return read_variant(in, *tagged, spec, reader);
  return read_struct(in, spec, reader);
}

// Reads a T through its table, failing as `expecting`.
template <class T, class Table>
std::expected<T, Error> read_record(In in, const Table& table, std::string_view expecting) {
  T out{};
  if (auto r = read_bound(in, out, table, expecting); !r) return std::unexpected(std::move(r.error()));
  return out;
}

template <Described T>
struct Reader<T> {
  static std::expected<T, Error> read(In in) {
    const auto desc = describe(std::type_identity<T>{});
    return read_record<T>(in, desc, "struct " + std::string(desc.name));
  }
};

// ---- Value types ----

template <class V, std::expected<V, Error> (*Read)(In)>
struct ReaderOf {
  static std::expected<V, Error> read(In in) { return Read(in); }
};
template <>
struct Reader<std::string> : ReaderOf<std::string, read_string> {};
template <>
struct Reader<bool> : ReaderOf<bool, read_bool> {};
template <>
struct Reader<std::uint8_t> : ReaderOf<std::uint8_t, read_u8> {};
template <>
struct Reader<std::uint16_t> : ReaderOf<std::uint16_t, read_u16> {};
template <>
struct Reader<std::uint32_t> : ReaderOf<std::uint32_t, read_u32> {};
template <>
struct Reader<std::uint64_t> : ReaderOf<std::uint64_t, read_u64> {};
template <>
struct Reader<std::int32_t> : ReaderOf<std::int32_t, read_i32> {};
template <>
struct Reader<std::int64_t> : ReaderOf<std::int64_t, read_i64> {};
template <>
struct Reader<double> : ReaderOf<double, read_f64> {};
template <>
struct Reader<vorn_codec::Uuid> : ReaderOf<vorn_codec::Uuid, read_uuid> {};
template <>
struct Reader<vorn_codec::UtcTime> : ReaderOf<vorn_codec::UtcTime, read_time> {};

// Any JSON value, kept as it came.
template <>
struct Reader<Value> {
  static std::expected<Value, Error> read(In in) { return in.value; }
};

template <Readable V>
struct Reader<std::optional<V>> {
  static std::expected<std::optional<V>, Error> read(In in) { return read_optional(in, Reader<V>::read); }
};

template <Readable V>
struct Reader<std::vector<V>> {
  static std::expected<std::vector<V>, Error> read(In in) { return read_vec(in, Reader<V>::read); }
};

template <Readable V>
struct Reader<std::map<std::string, V>> {
  static std::expected<std::map<std::string, V>, Error> read(In in) { return read_map(in, Reader<V>::read); }
};

}  // namespace vorn_json
