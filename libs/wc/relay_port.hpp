// What the session layer needs of a relay connection. RelayClient is the real
// one; tests put a recording fake in its place.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "wc/error.hpp"

namespace vorn_wc {

template <class T>
using WcTask = boost::asio::awaitable<std::expected<T, WcError>>;

class RelayPort {
 public:
  virtual ~RelayPort() = default;
  // The relay's subscription id.
  virtual WcTask<std::string> subscribe(std::string topic) = 0;
  virtual WcTask<void> unsubscribe(std::string topic) = 0;
  virtual WcTask<void> publish(std::string topic, std::string message, std::uint64_t ttl, std::uint32_t tag) = 0;
};

// One message the relay pushed on a subscribed topic.
struct RelayPush {
  std::string topic;
  std::string message;  // base64 envelope
  std::uint64_t published_at = 0;
  std::uint32_t tag = 0;
};

}  // namespace vorn_wc
