// Tunables of the service state that the daemon leaves at their defaults and
// tests shorten.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "service/relay_ops.hpp"
#include "wallet/rpc.hpp"
#include "wallet/swap_dispatcher.hpp"

namespace vorn_service {

struct ServiceOptions {
  vorn_wallet::RpcTuning rpc_tuning;
  std::string relay_base_url = std::string(kDefaultRelayBaseUrl);
  std::string relay_ws_base_url = std::string(kDefaultRelayWsBaseUrl);
  // Bounds of each relay registration request (no guard is held meanwhile).
  std::chrono::milliseconds relay_connect_timeout{10'000};
  std::chrono::milliseconds relay_total_timeout{20'000};
  std::size_t blocking_threads = 8;
  // How often the daemon asks the chain about the sends that may still land.
  std::chrono::milliseconds unsure_send_check{15'000};
  // Builds the swap front end from the Jupiter and Raydium API keys; empty:
  // the aggregators' public endpoints.
  std::function<vorn_wallet::swap::SwapDispatcher(std::optional<std::string>, std::optional<std::string>)>
      swap_dispatcher;
};

}  // namespace vorn_service
