// The relay connection: one WebSocket (TLS for wss; plain ws only to a loopback
// host) speaking irn_subscribe / irn_unsubscribe / irn_publish and receiving
// irn_subscription pushes. A reader task routes responses to waiting calls and
// queues pushes (256 at most) for the owner. Every wait is bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "json/value.hpp"
#include "wc/crypto.hpp"
#include "wc/relay_port.hpp"

namespace vorn_wc {

struct RelayOptions {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds call_timeout{std::chrono::seconds(30)};
};

// base ("/" appended when missing) + "?auth=" + jwt + "&projectId=" + id + "&ua=" + ua.
std::string build_relay_url(std::string_view relay_url, std::string_view jwt, std::string_view project_id);
std::string relay_user_agent();
// Wall-clock milliseconds × 1,000,000 + a random number below 1,000,000.
std::uint64_t generate_request_id();
// The push's params.data, or nothing when topic or message is not a string.
std::optional<RelayPush> parse_subscription_data(const vorn_json::Value& data);
// Hides the auth token of a connection URL, for logs.
std::string redact_relay_url(std::string_view url);

class RelayClient : public RelayPort {
 public:
  static WcTask<std::shared_ptr<RelayClient>> connect_to_url(std::string relay_url, std::string project_id,
                                                             const Ed25519Key& key, RelayOptions options = {});
  ~RelayClient() override;

  // The response's "result" (null when absent).
  WcTask<vorn_json::Value> send_rpc(std::string method, vorn_json::Value params);
  WcTask<std::string> subscribe(std::string topic) override;
  WcTask<void> unsubscribe(std::string topic) override;
  WcTask<void> publish(std::string topic, std::string message, std::uint64_t ttl, std::uint32_t tag) override;

  // The next pushed message; nothing once the reader has ended and the queue is empty.
  boost::asio::awaitable<std::optional<RelayPush>> next_incoming();

  // Closes the connection; the reader ends and waiting calls fail.
  void close();

  struct State;
  explicit RelayClient(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vorn_wc
