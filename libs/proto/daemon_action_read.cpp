// Reading a DaemonAction: "type" and "params" in either order (params held as a
// parsed tree until the tag is known), or the two-element array form.
#include <array>
#include <utility>

#include "json/read_members.hpp"
#include "proto/daemon_action.hpp"
#include "proto/daemon_action_fields.hpp"

namespace zere_zover {
namespace {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::Member;
using vorn_json::Source;
using vorn_json::Value;
using A = DaemonAction;
using Result = std::expected<DaemonAction, Error>;

// The expectation named when the value is neither an object nor an array, and in the array form's
// length errors.
constexpr std::string_view kExpectingEnum = "adjacently tagged enum DaemonAction";

template <class T>
std::expected<T, Error> read_params(In in, std::string_view expecting) {
  // Only the object form: an array is refused like any other non-object.
  if (!in.value.is_object()) return std::unexpected(vorn_json::invalid_type(in, expecting));
  T out{};
  // WalletAirdrop has no describe table. Its two keys are bound here with the vorn_json binder
  // instead, so amount_sol is read as a JSON number into the double.
  if constexpr (std::is_same_v<T, A::WalletAirdrop>) {
    static constexpr auto kFields = vorn_json::make_desc("WalletAirdrop", vorn_json::key("wallet_id", &T::wallet_id),
                                                         vorn_json::key("amount_sol", &T::amount_sol));
    auto r = vorn_json::read_bound(in, out, kFields, expecting);
    if (!r) return std::unexpected(std::move(r.error()));
  } else {
    // Every other struct action is read through its describe table in daemon_action_fields.hpp.
    auto r = vorn_core::json::read_fields(in, out, describe(std::type_identity<T>{}), expecting);
    if (!r) return std::unexpected(std::move(r.error()));
  }
  return out;
}

// The variant's data: null for a unit action, the params object otherwise.
template <std::size_t I>
Result read_data(In data) {
  using T = std::variant_alternative_t<I, A::Kind>;
  // The index into daemon_action_names matches the variant index because both follow the declared
  // order.
  const std::string_view variant = daemon_action_names()[I];
  if constexpr (UnitAction<T>) {
    // Unit actions accept only null data. For example, {"type":"WalletList","params":{}} fails
    // with the expectation "unit variant DaemonAction::WalletList".
    if (!data.value.is_null()) {
      return std::unexpected(
          vorn_json::invalid_type(data, "unit variant DaemonAction::" + std::string(variant)));
    }
    return DaemonAction{T{}};
  } else {
    auto params = read_params<T>(data, "struct variant DaemonAction::" + std::string(variant));
    if (!params) return std::unexpected(std::move(params.error()));
    return DaemonAction{std::move(*params)};
  }
}

using DataReader = Result (*)(In);
// One reader per alternative, indexed by the position read_tag returns. This turns the runtime
// index into the compile-time type.
constexpr auto kDataReaders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<DataReader, sizeof...(I)>{&read_data<I>...};
}(std::make_index_sequence<kDaemonActionCount>{});

bool unit_at(std::size_t index) {
  // Built once on first call. Its index is always a read_tag result, so it stays below
  // kDaemonActionCount.
  static const auto kUnits = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<bool, sizeof...(I)>{UnitAction<std::variant_alternative_t<I, A::Kind>>...};
  }(std::make_index_sequence<kDaemonActionCount>{});
  return kUnits[index];
}

std::expected<std::size_t, Error> read_tag(In tag) {
  // read_unit_enum maps the tag text to its position among the 49 names and fails on any other
  // text.
  const vorn_json::UnitEnumSpec spec{"variant identifier", daemon_action_names()};
  return vorn_json::read_unit_enum(tag, spec);
}

// Params met before the tag were held as a tree; their errors carry the
// position where the reader stood, just after the tag.
Result read_held(In object, const Value& held, const Value& tag_value, std::size_t index) {
  // The held tree is read as content with no text behind it, so an error from it carries no
  // position.
  auto r = kDataReaders[index](In{held, Source::Content, {}});
  // Such an error is given the position just past the tag's value, but only when the object came
  // from text.
  if (!r && object.source == Source::Text && !r.error().position) {
    r.error().position = vorn_json::position_at(object.text, tag_value.end());
  }
  return r;
}

Result read_object(In in) {
  std::optional<std::size_t> index;
  const Member* held = nullptr;
  bool params_seen = false;
  std::optional<Result> result;
  // Members are visited in document order, and keys other than "type" and "params" are skipped.
  // The first failing read returns at once, so later duplicates go unreported.
  for (const Member* m : vorn_json::detail::members_in_order(in)) {
    if (m->key == "type") {
      if (index) return std::unexpected(vorn_json::duplicate_field(in, *m, "type"));
      auto found = read_tag(in.at(m->value));
      if (!found) return std::unexpected(std::move(found.error()));
      index = *found;
      if (held != nullptr) {
        // Params came first and were held; now that the tag is known, they are read.
        result = read_held(in, held->value, m->value, *index);
        if (!*result) return *result;
      }
    } else if (m->key == "params") {
      if (params_seen) return std::unexpected(vorn_json::duplicate_field(in, *m, "params"));
      params_seen = true;
      if (index) {
        result = kDataReaders[*index](in.at(m->value));
        if (!*result) return *result;
      } else {
        // The tag is not known yet, so only the member is kept until "type" turns up.
        held = m;
      }
    }
  }
  if (!index) return std::unexpected(vorn_json::missing_field(in, "type"));
  if (!params_seen) {
    // A missing params member is allowed only for unit actions.
    if (!unit_at(*index)) return std::unexpected(vorn_json::missing_field(in, "params"));
    Value null;
    // A default-constructed Value stands in for the missing params and is handed to the unit
    // reader.
    return kDataReaders[*index](in.at(null));
  }
  // Set on both paths: at 632 when params followed the tag, or at 625 when it came before.
  return std::move(*result);
}

Result read_array(In in) {
  const auto& items = in.value.items();
  // [] fails with length 0, ["WalletList"] fails with length 1, and a unit action needs
  // ["WalletList", null].
  if (items.empty()) return std::unexpected(vorn_json::invalid_length(in, 0, kExpectingEnum));
  In tag = in.at(items[0]);
  // A non-string first element is refused before any name lookup.
  if (!tag.value.is_string()) return std::unexpected(vorn_json::invalid_type(tag, "variant identifier"));
  auto index = read_tag(tag);
  if (!index) return std::unexpected(std::move(index.error()));
  if (items.size() < 2) return std::unexpected(vorn_json::invalid_length(in, 1, kExpectingEnum));
  auto result = kDataReaders[*index](in.at(items[1]));
  // An error in the data is returned before any complaint about extra elements.
  if (!result || items.size() == 2) return result;
  // From text, a third element is reported as trailing characters at a position one past where it
  // begins.
  if (in.source == Source::Text) {
    return std::unexpected(
        Error{"trailing characters", vorn_json::position_at(in.text, std::size_t{items[2].begin()} + 1)});
  }
  return std::unexpected(vorn_json::invalid_length(in, items.size(), "fewer elements in array"));
}

}  // namespace

std::expected<DaemonAction, Error> read_daemon_action(In in) {
  // Only objects and arrays are accepted; strings, numbers, booleans and null are refused with
  // kExpectingEnum.
  if (in.value.is_object()) return read_object(in);
  if (in.value.is_array()) return read_array(in);
  return std::unexpected(vorn_json::invalid_type(in, kExpectingEnum));
}

std::expected<DaemonAction, Error> daemon_action_from_text(std::string_view text) {
  // The text is parsed by vorn_json::from_secret_text, and read_daemon_action reads the result.
  return vorn_json::from_secret_text(text, read_daemon_action);
}

}  // namespace zere_zover
