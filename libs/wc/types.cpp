/*
 * Binds the sign-protocol records to JSON and builds their outgoing forms. Each record's field
 * table maps a camelCase key to a member with a presence mode; Codec<T> reads a record from any
 * vorn_json::In by that table. The read_* and *_from_text functions are thin entry points over
 * those readers. Writing is done by hand: records become vorn_json::Value objects, and every
 * generic value passes through sorted before it goes into text.
 */
#include "wc/types.hpp"

#include <type_traits>
#include <utility>

#include "core/json_binding.hpp"
#include "json/write.hpp"

namespace vorn_wc {

using vorn_core::json::Codec;
using vorn_json::Error;
using vorn_json::In;
using vorn_json::Value;

// ---- The field table of each message record, in declared order ----
// Found by the record readers (core/json_binding.hpp) through the record's namespace.

namespace {
using vorn_core::json::key;
using vorn_core::json::make_desc;
// Required is used for plain fields, and Optional only for std::optional members.
constexpr auto kReq = vorn_core::json::Presence::Required;
constexpr auto kOpt = vorn_core::json::Presence::Optional;
// Defaulted is used only on list and map fields that a peer may leave out.
constexpr auto kDef = vorn_core::json::Presence::Defaulted;
}  // namespace

constexpr auto describe(std::type_identity<AppMetadata>) {
  using T = AppMetadata;
  return make_desc("AppMetadata", key("name", &T::name, kReq), key("description", &T::description, kReq),
                   key("url", &T::url, kReq), key("icons", &T::icons, kReq));
}
constexpr auto describe(std::type_identity<Proposer>) {
  using T = Proposer;
  return make_desc("Proposer", key("publicKey", &T::public_key, kReq), key("metadata", &T::metadata, kReq));
}
constexpr auto describe(std::type_identity<RelayProtocol>) {
  using T = RelayProtocol;
  return make_desc("RelayProtocol", key("protocol", &T::protocol, kReq), key("data", &T::data, kOpt));
}
constexpr auto describe(std::type_identity<ProposedNamespace>) {
  using T = ProposedNamespace;
  // A proposal must name its methods; chains and events may be left out.
  return make_desc("ProposedNamespace", key("chains", &T::chains, kDef), key("methods", &T::methods, kReq),
                   key("events", &T::events, kDef));
}
constexpr auto describe(std::type_identity<SettledNamespace>) {
  using T = SettledNamespace;
  // Unlike a proposed namespace, a settled one must carry its chains, and it must also carry
  // accounts.
  return make_desc("SettledNamespace", key("chains", &T::chains, kReq), key("methods", &T::methods, kReq),
                   key("events", &T::events, kDef), key("accounts", &T::accounts, kReq));
}
constexpr auto describe(std::type_identity<SessionProposal>) {
  using T = SessionProposal;
  // Only id, proposer and requiredNamespaces must be present; expiryTimestamp stays empty when the
  // DApp gives none.
  return make_desc("SessionProposal", key("id", &T::id, kReq), key("proposer", &T::proposer, kReq),
                   key("requiredNamespaces", &T::required_namespaces, kReq),
                   key("optionalNamespaces", &T::optional_namespaces, kDef), key("relays", &T::relays, kDef),
                   key("expiryTimestamp", &T::expiry_timestamp, kOpt));
}
constexpr auto describe(std::type_identity<ChainRequest>) {
  using T = ChainRequest;
  return make_desc("ChainRequest", key("method", &T::method, kReq), key("params", &T::params, kReq));
}
constexpr auto describe(std::type_identity<SessionRequestParams>) {
  using T = SessionRequestParams;
  return make_desc("SessionRequestParams", key("request", &T::request, kReq), key("chainId", &T::chain_id, kReq));
}
constexpr auto describe(std::type_identity<JsonRpcRequest>) {
  using T = JsonRpcRequest;
  return make_desc("JsonRpcRequest", key("id", &T::id, kReq), key("jsonrpc", &T::jsonrpc, kReq),
                   key("method", &T::method, kReq), key("params", &T::params, kReq));
}
constexpr auto describe(std::type_identity<JsonRpcError>) {
  using T = JsonRpcError;
  return make_desc("JsonRpcError", key("code", &T::code, kReq), key("message", &T::message, kReq),
                   key("data", &T::data, kOpt));
}
constexpr auto describe(std::type_identity<JsonRpcResponse>) {
  using T = JsonRpcResponse;
  // The table takes result and error as independent optionals, so which of the two a response
  // carries is for the caller to check.
  return make_desc("JsonRpcResponse", key("id", &T::id, kReq), key("jsonrpc", &T::jsonrpc, kReq),
                   key("result", &T::result, kOpt), key("error", &T::error, kOpt));
}

namespace {

// Keeps the input order, and an empty list gives an empty array.
Value texts_value(const std::vector<std::string>& texts) {
  auto out = Value::array();
  for (const auto& t : texts) out.push(Value(t));
  return out;
}

// Code and message are always written; data only when present, and then with its keys sorted.
Value error_value(const JsonRpcError& e) {
  auto out = Value::object();
  out.set("code", Value(e.code));
  out.set("message", Value(e.message));
  if (e.data) out.set("data", sorted(*e.data));
  return out;
}

}  // namespace

JsonRpcRequest JsonRpcRequest::create(std::uint64_t id, std::string_view method, Value params) {
  // The jsonrpc field is always "2.0"; params is moved in unchanged and is sorted only when
  // written by to_compact_text.
  return JsonRpcRequest{id, "2.0", std::string(method), std::move(params)};
}

JsonRpcResponse JsonRpcResponse::success(std::uint64_t id, Value result) {
  return JsonRpcResponse{id, "2.0", std::move(result), std::nullopt};
}

JsonRpcResponse JsonRpcResponse::failure(std::uint64_t id, std::int64_t code, std::string_view message) {
  // A failure carries no result and no error data, only the code and message given.
  return JsonRpcResponse{id, "2.0", std::nullopt, JsonRpcError{code, std::string(message), std::nullopt}};
}

JsonRpcResponse JsonRpcResponse::user_rejected(std::uint64_t id) {
  return failure(id, 5000, "User rejected the request");
}

// Each reader forwards to Codec<T>, which reads the keys listed in that type's describe table with
// their presence modes.
std::expected<AppMetadata, Error> read_app_metadata(In in) { return Codec<AppMetadata>::read(in); }
std::expected<Proposer, Error> read_proposer(In in) { return Codec<Proposer>::read(in); }
std::expected<RelayProtocol, Error> read_relay_protocol(In in) { return Codec<RelayProtocol>::read(in); }
std::expected<ProposedNamespace, Error> read_proposed_namespace(In in) { return Codec<ProposedNamespace>::read(in); }
std::expected<SettledNamespace, Error> read_settled_namespace(In in) { return Codec<SettledNamespace>::read(in); }
std::expected<SessionProposal, Error> read_session_proposal(In in) { return Codec<SessionProposal>::read(in); }
std::expected<ChainRequest, Error> read_chain_request(In in) { return Codec<ChainRequest>::read(in); }
std::expected<SessionRequestParams, Error> read_session_request_params(In in) {
  return Codec<SessionRequestParams>::read(in);
}
std::expected<JsonRpcRequest, Error> read_json_rpc_request(In in) { return Codec<JsonRpcRequest>::read(in); }
std::expected<JsonRpcError, Error> read_json_rpc_error(In in) { return Codec<JsonRpcError>::read(in); }
std::expected<JsonRpcResponse, Error> read_json_rpc_response(In in) { return Codec<JsonRpcResponse>::read(in); }

std::expected<JsonRpcRequest, Error> json_rpc_request_from_text(std::string_view text) {
  return vorn_json::from_text(text, read_json_rpc_request);
}

std::expected<SettledNamespaces, Error> settled_namespaces_from_text(std::string_view text) {
  // Reads a JSON object whose member names become map keys, each member read as a settled
  // namespace.
  return vorn_json::from_text(text, [](In in) { return vorn_json::read_map(in, read_settled_namespace); });
}

// Takes its argument by value and sorts that copy in place, so the caller's value is left as it
// was.
Value sorted(Value v) {
  vorn_json::sort_keys(v);
  return v;
}

std::string to_compact_text(const JsonRpcRequest& request) {
  auto out = Value::object();
  out.set("id", Value(request.id));
  out.set("jsonrpc", Value(request.jsonrpc));
  out.set("method", Value(request.method));
  // Only params passes through sorted; id, jsonrpc and method are plain scalars set in that order.
  out.set("params", sorted(request.params));
  return vorn_json::to_compact(out);
}

std::string to_compact_text(const JsonRpcResponse& response) {
  auto out = Value::object();
  out.set("id", Value(response.id));
  out.set("jsonrpc", Value(response.jsonrpc));
  // Each of result and error is written only when present, so a response with neither has just id
  // and jsonrpc.
  if (response.result) out.set("result", sorted(*response.result));
  if (response.error) out.set("error", error_value(*response.error));
  return vorn_json::to_compact(out);
}

Value app_metadata_to_value(const AppMetadata& m) {
  auto out = Value::object();
  out.set("name", Value(m.name));
  out.set("description", Value(m.description));
  out.set("url", Value(m.url));
  // All four fields are always written, and icons is an array even when empty.
  out.set("icons", texts_value(m.icons));
  return out;
}

Value settled_namespace_to_value(const SettledNamespace& ns) {
  auto out = Value::object();
  out.set("chains", texts_value(ns.chains));
  out.set("methods", texts_value(ns.methods));
  // Every list is written, even when empty, including events, which a reader may see left out.
  out.set("events", texts_value(ns.events));
  out.set("accounts", texts_value(ns.accounts));
  return out;
}

std::string settled_namespaces_to_text(const SettledNamespaces& namespaces) {
  auto out = Value::object();
  // Members follow the std::map order of their names, which is ascending.
  for (const auto& [name, ns] : namespaces) out.set(name, settled_namespace_to_value(ns));
  return vorn_json::to_compact(out);
}

Value settlement_to_value(const SessionSettlement& s) {
  auto relay = Value::object();
  relay.set("protocol", Value(s.relay.protocol));
  // Relay data is written only when present, for example {"protocol": ...} alone when it is
  // absent.
  if (s.relay.data) relay.set("data", Value(*s.relay.data));
  auto namespaces = Value::object();
  for (const auto& [name, ns] : s.namespaces) namespaces.set(name, settled_namespace_to_value(ns));
  auto controller = Value::object();
  controller.set("publicKey", Value(s.controller.public_key));
  controller.set("metadata", app_metadata_to_value(s.controller.metadata));
  auto out = Value::object();
  out.set("relay", std::move(relay));
  out.set("namespaces", std::move(namespaces));
  out.set("pairingTopic", Value(s.pairing_topic));
  out.set("controller", std::move(controller));
  out.set("expiry", Value(s.expiry));
  // Sorting the whole object once orders every nested object as well, including the namespace
  // names and the metadata keys.
  return sorted(std::move(out));
}

}  // namespace vorn_wc
