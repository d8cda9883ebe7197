/*
 * Builds, writes, reads and renders for debugging the daemon socket's three messages. On the way
 * out, each message becomes a JSON value through to_value, with generic data keys sorted, and is
 * then compacted; for commands and responses the document's strings are wiped after the text is
 * made. On the way in, a line is parsed, through from_secret_text for commands and responses, and
 * mapped by the field tables from describe, with Codec specializations for the action and the two
 * wire enumerations. A response's error code is not in its table, so it is read from the raw value
 * afterwards. The text arrays are indexed by enum value, so their order must follow the enum
 * declarations.
 */
#include "proto/daemon_messages.hpp"

#include <array>
#include <type_traits>

#include "core/debug_text.hpp"
#include "core/json_binding.hpp"
#include "json/write.hpp"

namespace zere_zover {
namespace {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::Value;

// Indexed by DaemonResponseStatus value (Ok is 0, giving "ok"). Both wire_text and read_wire_enum
// convert by position, so reordering the enum without this array changes the wire. kStatusNames is
// used only by debug_text.
constexpr std::array<std::string_view, 3> kStatusTexts = {"ok", "error", "password_required"};
constexpr std::array<std::string_view, 3> kStatusNames = {"Ok", "Error", "PasswordRequired"};
// Same order as DaemonEventType: SendSettled, the ninth value (index 8), maps to "send_settled". A
// new event type needs an entry here and in kEventNames, and both array sizes raised.
constexpr std::array<std::string_view, 9> kEventTexts = {
    "request_received", "request_resolved", "balance_updated",     "tokens_updated", "slk_changed",
    "wc_session_event", "shutdown",         "relay_state_changed", "send_settled"};
constexpr std::array<std::string_view, 9> kEventNames = {
    "RequestReceived", "RequestResolved", "BalanceUpdated",    "TokensUpdated", "SlkChanged",
    "WcSessionEvent",  "Shutdown",        "RelayStateChanged", "SendSettled"};

// Member names whose values are credentials wherever they appear.
constexpr std::array<std::string_view, 14> kSecretKeys = {
    "password",     "old_password", "new_password", "seed_phrase",  "private_key",
    "secret_key",   "token",        "slk_token",    "relay_secret", "relay_code",
    "settings_json", "uri",         "sym_key",      "mnemonic"};

// Works on a copy because the message is const and sort_keys reorders in place; used only for
// response and event data.
Value sorted(const Value& v) {
  Value copy = v;
  vorn_json::sort_keys(copy);
  return copy;
}

// Redaction runs before compacting, so credential values are replaced before any text exists.
std::string debug_value(const Value& v) { return vorn_json::to_compact(redact_secrets(v)); }

// A wire enumeration from its texts, in declared order.
template <class E, std::size_t N>
std::expected<E, Error> read_wire_enum(In in, std::string_view expecting,
                                       const std::array<std::string_view, N>& texts) {
  // read_unit_enum yields the position of the matched text; casting that position to E is correct
  // only while texts follows E's declared order. The expecting label names the enum in the
  // reader's error.
  const vorn_json::UnitEnumSpec spec{expecting, texts};
  auto index = vorn_json::read_unit_enum(in, spec);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}

}  // namespace

// Converts by using the enum value as an index into the parallel text arrays above.
std::string_view wire_text(DaemonResponseStatus s) { return kStatusTexts[static_cast<std::size_t>(s)]; }
std::string_view wire_text(DaemonEventType t) { return kEventTexts[static_cast<std::size_t>(t)]; }
std::string_view display_name(DaemonEventType t) { return kEventNames[static_cast<std::size_t>(t)]; }

// Status Ok with no error text and no code; data may be absent or a present null.
DaemonResponse ok_response(std::string id, std::optional<Value> data) {
  return DaemonResponse{std::move(id), DaemonResponseStatus::Ok, std::move(data), std::nullopt};
}

// Error replies never carry data; "code" is written only when one is passed.
DaemonResponse error_response(std::string id, std::string error, std::optional<DaemonErrorCode> code) {
  return DaemonResponse{std::move(id), DaemonResponseStatus::Error, std::nullopt, std::move(error), code};
}

// Gives the client the id of the wallet to unlock, with no error text.
DaemonResponse password_required_response(std::string id, std::string wallet_id) {
  Value data = Value::object();
  data.set("wallet_id", Value(std::move(wallet_id)));
  return DaemonResponse{std::move(id), DaemonResponseStatus::PasswordRequired, std::move(data), std::nullopt};
}

// The id is empty because the line could not be read far enough to learn it; the reader's text
// includes its position.
DaemonResponse invalid_command_response(const Error& reader_error) {
  return error_response("", "Invalid command: " + reader_error.to_string());
}

// Members are set in key order, and to_value(DaemonEvent) sorts the data again anyway.
DaemonEvent request_received_event(std::string request_id, std::string action, std::string description) {
  Value data = Value::object();
  data.set("action", Value(std::move(action)));
  data.set("description", Value(std::move(description)));
  data.set("request_id", Value(std::move(request_id)));
  return DaemonEvent{DaemonEventType::RequestReceived, std::move(data)};
}

// ---- Writing ----

Value to_value(const DaemonCommand& c) {
  // Only id and action; the action's own to_value decides its shape, and nothing here is sorted.
  Value object = Value::object();
  object.set("id", Value(c.id));
  object.set("action", to_value(c.action));
  return object;
}

// Only data is key-sorted. An absent data, error or code is left out rather than written as null,
// while a present null data is written as "data":null.
Value to_value(const DaemonResponse& r) {
  Value object = Value::object();
  object.set("id", Value(r.id));
  object.set("status", Value(wire_text(r.status)));
  if (r.data) object.set("data", sorted(*r.data));
  if (r.error) object.set("error", Value(*r.error));
  if (r.code) object.set("code", Value(wire_text(*r.code)));
  return object;
}

// data is always written, as null when the event has no payload.
Value to_value(const DaemonEvent& e) {
  Value object = Value::object();
  object.set("event", Value(wire_text(e.event)));
  object.set("data", sorted(e.data));
  return object;
}

// Commands carry passwords and answers carry seeds: the document built for the
// text is wiped once written out.
namespace {
// Takes the document by value so the wipe clears this copy's strings, the moved-in result of
// to_value, once the text exists. to_line passes spare 1, the single line-feed byte it then
// appends.
std::string compact_then_wipe(Value document, std::size_t spare = 0) {
  std::string text = vorn_json::to_compact_in_place(document, spare);
  document.wipe_strings();
  return text;
}
}  // namespace

std::string to_json(const DaemonCommand& c) { return compact_then_wipe(to_value(c)); }
std::string to_json(const DaemonResponse& r) { return compact_then_wipe(to_value(r)); }
// Events are compacted without the wipe.
std::string to_json(const DaemonEvent& e) { return vorn_json::to_compact(to_value(e)); }
// The spare of 1 matches the one '\n' added after the text.
std::string to_line(const DaemonCommand& c) { return compact_then_wipe(to_value(c), 1) + '\n'; }
std::string to_line(const DaemonResponse& r) { return compact_then_wipe(to_value(r), 1) + '\n'; }
std::string to_line(const DaemonEvent& e) { return to_json(e) + "\n"; }

// ---- Reading ----

}  // namespace zere_zover

// The fields that are no plain values: the action and the two wire enumerations.
template <>
struct vorn_core::json::Codec<zere_zover::DaemonAction> {
  // Lets the DaemonCommand table read its action member through read_daemon_action.
  static std::expected<zere_zover::DaemonAction, Error> read(In in) { return zere_zover::read_daemon_action(in); }
};
template <>
struct vorn_core::json::Codec<zere_zover::DaemonResponseStatus> {
  static std::expected<zere_zover::DaemonResponseStatus, Error> read(In in) {
    // Reads the status by its wire text, so a reply status outside kStatusTexts fails with an
    // error naming the enum.
    return zere_zover::read_wire_enum<zere_zover::DaemonResponseStatus>(in, "enum DaemonResponseStatus",
                                                                        zere_zover::kStatusTexts);
  }
};
template <>
struct vorn_core::json::Codec<zere_zover::DaemonEventType> {
  static std::expected<zere_zover::DaemonEventType, Error> read(In in) {
    return zere_zover::read_wire_enum<zere_zover::DaemonEventType>(in, "enum DaemonEventType", zere_zover::kEventTexts);
  }
};

namespace zere_zover {

// ---- Field tables of the three messages, for reading ----

constexpr auto describe(std::type_identity<DaemonCommand>) {
  using T = DaemonCommand;
  // Table consumed by Codec<DaemonCommand>::read; both members are required.
  return vorn_core::json::make_desc("DaemonCommand", vorn_core::json::key("id", &T::id),
                                    vorn_core::json::key("action", &T::action));
}
// The response table has no "code" entry; read_daemon_response fills code from the raw value
// instead.
constexpr auto describe(std::type_identity<DaemonResponse>) {
  using T = DaemonResponse;
  using vorn_core::json::key;
  constexpr auto opt = vorn_core::json::Presence::Optional;
  // data and error may be missing; id and status must be present.
  return vorn_core::json::make_desc("DaemonResponse", key("id", &T::id), key("status", &T::status),
                                    key("data", &T::data, opt), key("error", &T::error, opt));
}
constexpr auto describe(std::type_identity<DaemonEvent>) {
  using T = DaemonEvent;
  return vorn_core::json::make_desc("DaemonEvent", vorn_core::json::key("event", &T::event),
                                    vorn_core::json::key("data", &T::data));
}

// Reads through the Codec generated from the DaemonCommand table.
std::expected<DaemonCommand, Error> read_daemon_command(In in) {
  return vorn_core::json::Codec<DaemonCommand>::read(in);
}
// The code beside an error text is read apart from the record's table, which
// also fixes the response's array form: a code this client does not know (or
// no text) leaves the reply to its error text.
std::optional<DaemonErrorCode> error_code_of(const Value& response) {
  // A non-object reply, a missing code, a code that is not a string, or unknown text all give no
  // code. A new DaemonErrorCode must also be added to the list in the loop, or it is never
  // recognized.
  const Value* code = response.is_object() ? response.find("code") : nullptr;
  if (code == nullptr || !code->is_string()) return std::nullopt;
  for (DaemonErrorCode known : {DaemonErrorCode::WrongPassword, DaemonErrorCode::EarlierSendMayLand})
    if (code->as_string() == wire_text(known)) return known;
  return std::nullopt;
}

std::expected<DaemonResponse, Error> read_daemon_response(In in) {
  auto read = vorn_core::json::Codec<DaemonResponse>::read(in);
  // The code is looked up only after the table read succeeded, and on the same value, so a failed
  // read never gets one.
  if (read) read->code = error_code_of(in.value);
  return read;
}
std::expected<DaemonEvent, Error> read_daemon_event(In in) { return vorn_core::json::Codec<DaemonEvent>::read(in); }

std::expected<DaemonCommand, Error> daemon_command_from_text(std::string_view line) {
  // Commands and responses can hold passwords or seeds, so they go through from_secret_text;
  // events use plain from_text.
  return vorn_json::from_secret_text(line, read_daemon_command);
}
std::expected<DaemonResponse, Error> daemon_response_from_text(std::string_view line) {
  return vorn_json::from_secret_text(line, read_daemon_response);
}
std::expected<DaemonEvent, Error> daemon_event_from_text(std::string_view line) {
  return vorn_json::from_text(line, read_daemon_event);
}

// ---- Debug renderings ----

Value redact_secrets(const Value& v) {
  // Arrays are rebuilt element by element so credentials nested inside them are still found.
  if (v.is_array()) {
    Value out = Value::array();
    for (const auto& item : v.items()) out.push(redact_secrets(item));
    return out;
  }
  // Strings, numbers, booleans and null are returned unchanged; only object keys decide what gets
  // redacted.
  if (!v.is_object()) return v;
  Value out = Value::object();
  for (const auto& m : v.members()) {
    bool secret = false;
    for (auto k : kSecretKeys) secret = secret || m.key == k;
    // A secret key's whole value is replaced, even an object such as settings_json, but a null
    // stays null. Example: {"password":"x","data":{"token":null}} becomes password replaced by
    // kRedacted, with data.token left null. Other members are redacted recursively.
    out.set(m.key, secret && !m.value.is_null() ? Value(vorn_core::kRedacted) : redact_secrets(m.value));
  }
  return out;
}

std::string debug_text(const DaemonCommand& c) {
  return "DaemonCommand { id: " + vorn_core::debug_quote(c.id) + ", action: " + debug_text(c.action) + " }";
}

std::string debug_text(const DaemonResponse& r) {
  // The rendering shows id, status, data and error but not code.
  std::string out = "DaemonResponse { id: " + vorn_core::debug_quote(r.id) + ", status: ";
  out += kStatusNames[static_cast<std::size_t>(r.status)];
  out += ", data: ";
  // Data is redacted before it is shown; the error text is quoted as is.
  out += r.data ? "Some(" + debug_value(*r.data) + ")" : std::string("None");
  out += ", error: ";
  out += r.error ? "Some(" + vorn_core::debug_quote(*r.error) + ")" : std::string("None");
  out += " }";
  return out;
}

std::string debug_text(const DaemonEvent& e) {
  // The event is shown by its display name, such as "SendSettled", not by its wire text.
  return "DaemonEvent { event: " + std::string(display_name(e.event)) + ", data: " + debug_value(e.data) + " }";
}

}  // namespace zere_zover
