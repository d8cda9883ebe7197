#include "wc/types.hpp"

#include <array>
#include <utility>

#include "json/write.hpp"

namespace vorn_wc {

using vorn_json::Error;
using vorn_json::Field;
using vorn_json::In;
using vorn_json::StructSpec;
using vorn_json::Value;

namespace {

constexpr Field required(std::string_view name) { return Field{name, true, false}; }
constexpr Field defaulted(std::string_view name) { return Field{name, false, true}; }
constexpr Field optional(std::string_view name) { return Field{name, false, false}; }

template <class T>
std::expected<void, Error> put(T& dst, std::expected<T, Error> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  dst = std::move(*r);
  return {};
}

std::expected<std::vector<std::string>, Error> read_texts(In in) {
  return vorn_json::read_vec(in, vorn_json::read_string);
}

std::expected<ProposedNamespaces, Error> read_proposed_map(In in) {
  return vorn_json::read_map(in, read_proposed_namespace);
}

std::expected<std::optional<Value>, Error> read_optional_value(In in) {
  if (in.value.is_null()) return std::optional<Value>{};
  return std::optional<Value>{in.value};
}

Value texts_value(const std::vector<std::string>& texts) {
  auto out = Value::array();
  for (const auto& t : texts) out.push(Value(t));
  return out;
}

Value error_value(const JsonRpcError& e) {
  auto out = Value::object();
  out.set("code", Value(e.code));
  out.set("message", Value(e.message));
  if (e.data) out.set("data", sorted(*e.data));
  return out;
}

}  // namespace

JsonRpcRequest JsonRpcRequest::create(std::uint64_t id, std::string_view method, Value params) {
  return JsonRpcRequest{id, "2.0", std::string(method), std::move(params)};
}

JsonRpcResponse JsonRpcResponse::success(std::uint64_t id, Value result) {
  return JsonRpcResponse{id, "2.0", std::move(result), std::nullopt};
}

JsonRpcResponse JsonRpcResponse::failure(std::uint64_t id, std::int64_t code, std::string_view message) {
  return JsonRpcResponse{id, "2.0", std::nullopt, JsonRpcError{code, std::string(message), std::nullopt}};
}

JsonRpcResponse JsonRpcResponse::user_rejected(std::uint64_t id) {
  return failure(id, 5000, "User rejected the request");
}

std::expected<AppMetadata, Error> read_app_metadata(In in) {
  static constexpr std::array fields{required("name"), required("description"), required("url"),
                                     required("icons")};
  static constexpr StructSpec spec{"struct AppMetadata", fields};
  AppMetadata out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    switch (i) {
      case 0: return put(out.name, vorn_json::read_string(v));
      case 1: return put(out.description, vorn_json::read_string(v));
      case 2: return put(out.url, vorn_json::read_string(v));
      default: return put(out.icons, read_texts(v));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<Proposer, Error> read_proposer(In in) {
  static constexpr std::array fields{required("publicKey"), required("metadata")};
  static constexpr StructSpec spec{"struct Proposer", fields};
  Proposer out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    if (i == 0) return put(out.public_key, vorn_json::read_string(v));
    return put(out.metadata, read_app_metadata(v));
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<RelayProtocol, Error> read_relay_protocol(In in) {
  static constexpr std::array fields{required("protocol"), optional("data")};
  static constexpr StructSpec spec{"struct RelayProtocol", fields};
  RelayProtocol out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    if (i == 0) return put(out.protocol, vorn_json::read_string(v));
    return put(out.data, vorn_json::read_optional(v, vorn_json::read_string));
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<ProposedNamespace, Error> read_proposed_namespace(In in) {
  static constexpr std::array fields{defaulted("chains"), required("methods"), defaulted("events")};
  static constexpr StructSpec spec{"struct ProposedNamespace", fields};
  ProposedNamespace out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    if (i == 0) return put(out.chains, read_texts(v));
    if (i == 1) return put(out.methods, read_texts(v));
    return put(out.events, read_texts(v));
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<SettledNamespace, Error> read_settled_namespace(In in) {
  static constexpr std::array fields{required("chains"), required("methods"), defaulted("events"),
                                     required("accounts")};
  static constexpr StructSpec spec{"struct SettledNamespace", fields};
  SettledNamespace out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    switch (i) {
      case 0: return put(out.chains, read_texts(v));
      case 1: return put(out.methods, read_texts(v));
      case 2: return put(out.events, read_texts(v));
      default: return put(out.accounts, read_texts(v));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<SessionProposal, Error> read_session_proposal(In in) {
  static constexpr std::array fields{required("id"), required("proposer"), required("requiredNamespaces"),
                                     defaulted("optionalNamespaces"), defaulted("relays")};
  static constexpr StructSpec spec{"struct SessionProposal", fields};
  SessionProposal out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    switch (i) {
      case 0: return put(out.id, vorn_json::read_u64(v));
      case 1: return put(out.proposer, read_proposer(v));
      case 2: return put(out.required_namespaces, read_proposed_map(v));
      case 3: return put(out.optional_namespaces, read_proposed_map(v));
      default: return put(out.relays, vorn_json::read_vec(v, read_relay_protocol));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<ChainRequest, Error> read_chain_request(In in) {
  static constexpr std::array fields{required("method"), required("params")};
  static constexpr StructSpec spec{"struct ChainRequest", fields};
  ChainRequest out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    if (i == 0) return put(out.method, vorn_json::read_string(v));
    out.params = v.value;
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<SessionRequestParams, Error> read_session_request_params(In in) {
  static constexpr std::array fields{required("request"), required("chainId")};
  static constexpr StructSpec spec{"struct SessionRequestParams", fields};
  SessionRequestParams out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    if (i == 0) return put(out.request, read_chain_request(v));
    return put(out.chain_id, vorn_json::read_string(v));
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<JsonRpcRequest, Error> read_json_rpc_request(In in) {
  static constexpr std::array fields{required("id"), required("jsonrpc"), required("method"),
                                     required("params")};
  static constexpr StructSpec spec{"struct JsonRpcRequest", fields};
  JsonRpcRequest out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    switch (i) {
      case 0: return put(out.id, vorn_json::read_u64(v));
      case 1: return put(out.jsonrpc, vorn_json::read_string(v));
      case 2: return put(out.method, vorn_json::read_string(v));
      default: out.params = v.value; return {};
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<JsonRpcError, Error> read_json_rpc_error(In in) {
  static constexpr std::array fields{required("code"), required("message"), optional("data")};
  static constexpr StructSpec spec{"struct JsonRpcError", fields};
  JsonRpcError out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    if (i == 0) return put(out.code, vorn_json::read_i64(v));
    if (i == 1) return put(out.message, vorn_json::read_string(v));
    return put(out.data, read_optional_value(v));
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<JsonRpcResponse, Error> read_json_rpc_response(In in) {
  static constexpr std::array fields{required("id"), required("jsonrpc"), optional("result"),
                                     optional("error")};
  static constexpr StructSpec spec{"struct JsonRpcResponse", fields};
  JsonRpcResponse out;
  auto r = vorn_json::read_struct(in, spec, [&](std::size_t i, In v) -> std::expected<void, Error> {
    switch (i) {
      case 0: return put(out.id, vorn_json::read_u64(v));
      case 1: return put(out.jsonrpc, vorn_json::read_string(v));
      case 2: return put(out.result, read_optional_value(v));
      default: return put(out.error, vorn_json::read_optional(v, read_json_rpc_error));
    }
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<JsonRpcRequest, Error> json_rpc_request_from_text(std::string_view text) {
  return vorn_json::from_text(text, read_json_rpc_request);
}

std::expected<SettledNamespaces, Error> settled_namespaces_from_text(std::string_view text) {
  return vorn_json::from_text(text, [](In in) { return vorn_json::read_map(in, read_settled_namespace); });
}

Value sorted(Value v) {
  vorn_json::sort_keys(v);
  return v;
}

std::string to_compact_text(const JsonRpcRequest& request) {
  auto out = Value::object();
  out.set("id", Value(request.id));
  out.set("jsonrpc", Value(request.jsonrpc));
  out.set("method", Value(request.method));
  out.set("params", sorted(request.params));
  return vorn_json::to_compact(out);
}

std::string to_compact_text(const JsonRpcResponse& response) {
  auto out = Value::object();
  out.set("id", Value(response.id));
  out.set("jsonrpc", Value(response.jsonrpc));
  if (response.result) out.set("result", sorted(*response.result));
  if (response.error) out.set("error", error_value(*response.error));
  return vorn_json::to_compact(out);
}

Value app_metadata_to_value(const AppMetadata& m) {
  auto out = Value::object();
  out.set("name", Value(m.name));
  out.set("description", Value(m.description));
  out.set("url", Value(m.url));
  out.set("icons", texts_value(m.icons));
  return out;
}

Value settled_namespace_to_value(const SettledNamespace& ns) {
  auto out = Value::object();
  out.set("chains", texts_value(ns.chains));
  out.set("methods", texts_value(ns.methods));
  out.set("events", texts_value(ns.events));
  out.set("accounts", texts_value(ns.accounts));
  return out;
}

std::string settled_namespaces_to_text(const SettledNamespaces& namespaces) {
  auto out = Value::object();
  for (const auto& [name, ns] : namespaces) out.set(name, settled_namespace_to_value(ns));
  return vorn_json::to_compact(out);
}

Value settlement_to_value(const SessionSettlement& s) {
  auto relay = Value::object();
  relay.set("protocol", Value(s.relay.protocol));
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
  return sorted(std::move(out));
}

}  // namespace vorn_wc
