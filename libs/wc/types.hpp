// WalletConnect sign-protocol records and the JSON-RPC envelopes that carry
// them. Keys are the protocol's camelCase names. Generic JSON values (params,
// results, error data) are always written with object keys in ascending order.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "json/value.hpp"
#include "wc/keys.hpp"

namespace vorn_wc {

struct AppMetadata {
  std::string name;
  std::string description;
  std::string url;
  std::vector<std::string> icons;
  friend bool operator==(const AppMetadata&, const AppMetadata&) = default;
};

struct Proposer {
  std::string public_key;  // "publicKey", hex text as received
  AppMetadata metadata;
};

struct RelayProtocol {
  std::string protocol;
  std::optional<std::string> data;
  friend bool operator==(const RelayProtocol&, const RelayProtocol&) = default;
};

struct ProposedNamespace {
  std::vector<std::string> chains;
  std::vector<std::string> methods;
  std::vector<std::string> events;
};

struct SettledNamespace {
  std::vector<std::string> chains;
  std::vector<std::string> methods;
  std::vector<std::string> events;
  std::vector<std::string> accounts;
  friend bool operator==(const SettledNamespace&, const SettledNamespace&) = default;
};

using ProposedNamespaces = std::map<std::string, ProposedNamespace>;
using SettledNamespaces = std::map<std::string, SettledNamespace>;

struct SessionProposal {
  std::uint64_t id = 0;
  Proposer proposer;
  ProposedNamespaces required_namespaces;
  ProposedNamespaces optional_namespaces;
  std::vector<RelayProtocol> relays;
  // Unix seconds after which the DApp no longer waits for an answer; none when it gives none.
  std::optional<std::uint64_t> expiry_timestamp;
};

struct ChainRequest {
  std::string method;
  vorn_json::Value params;
};

struct SessionRequestParams {
  ChainRequest request;
  std::string chain_id;  // "chainId"
};

struct Controller {
  std::string public_key;
  AppMetadata metadata;
};

struct SessionSettlement {
  RelayProtocol relay;
  SettledNamespaces namespaces;
  std::string pairing_topic;
  Controller controller;
  std::uint64_t expiry = 0;
};

struct JsonRpcRequest {
  std::uint64_t id = 0;
  std::string jsonrpc;
  std::string method;
  vorn_json::Value params;

  // "jsonrpc" "2.0" with the given fields; the caller chooses the id.
  static JsonRpcRequest create(std::uint64_t id, std::string_view method, vorn_json::Value params);
};

struct JsonRpcError {
  std::int64_t code = 0;
  std::string message;
  std::optional<vorn_json::Value> data;
};

struct JsonRpcResponse {
  std::uint64_t id = 0;
  std::string jsonrpc;
  std::optional<vorn_json::Value> result;
  std::optional<JsonRpcError> error;

  static JsonRpcResponse success(std::uint64_t id, vorn_json::Value result);
  static JsonRpcResponse failure(std::uint64_t id, std::int64_t code, std::string_view message);
  // Code 5000, "User rejected the request".
  static JsonRpcResponse user_rejected(std::uint64_t id);
};

// A parsed pairing URI (see pairing.hpp).
struct PairingUri {
  std::string topic;
  std::string relay_protocol;
  std::vector<std::string> methods;
  SymKey sym_key;
  std::uint64_t expiry_timestamp = 0;  // 0: never expires
};

// ---- Readers (any source: text, parsed value) ----
std::expected<AppMetadata, vorn_json::Error> read_app_metadata(vorn_json::In in);
std::expected<Proposer, vorn_json::Error> read_proposer(vorn_json::In in);
std::expected<RelayProtocol, vorn_json::Error> read_relay_protocol(vorn_json::In in);
std::expected<ProposedNamespace, vorn_json::Error> read_proposed_namespace(vorn_json::In in);
std::expected<SettledNamespace, vorn_json::Error> read_settled_namespace(vorn_json::In in);
std::expected<SessionProposal, vorn_json::Error> read_session_proposal(vorn_json::In in);
std::expected<ChainRequest, vorn_json::Error> read_chain_request(vorn_json::In in);
std::expected<SessionRequestParams, vorn_json::Error> read_session_request_params(vorn_json::In in);
std::expected<JsonRpcRequest, vorn_json::Error> read_json_rpc_request(vorn_json::In in);
std::expected<JsonRpcError, vorn_json::Error> read_json_rpc_error(vorn_json::In in);
std::expected<JsonRpcResponse, vorn_json::Error> read_json_rpc_response(vorn_json::In in);

// The entry points the session layer uses.
std::expected<JsonRpcRequest, vorn_json::Error> json_rpc_request_from_text(std::string_view text);
std::expected<SettledNamespaces, vorn_json::Error> settled_namespaces_from_text(std::string_view text);

// ---- Writers ----
std::string to_compact_text(const JsonRpcRequest& request);
std::string to_compact_text(const JsonRpcResponse& response);
// Stored form: members in map order, each as chains, methods, events, accounts.
std::string settled_namespaces_to_text(const SettledNamespaces& namespaces);
vorn_json::Value app_metadata_to_value(const AppMetadata& m);
vorn_json::Value settled_namespace_to_value(const SettledNamespace& ns);
// A generic value with every object's keys in ascending order.
vorn_json::Value settlement_to_value(const SessionSettlement& settlement);
// A copy of `v` with object keys sorted at every depth.
vorn_json::Value sorted(vorn_json::Value v);

}  // namespace vorn_wc
