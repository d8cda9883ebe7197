// The sends that may still land, asked of the chain: once at start (a stop may
// have left some, and the approved requests it interrupted are closed first),
// then every `period`, in one pass over all of them. Each answer is kept with
// the send and its request, and told to every interface when the human saw
// that request.
#pragma once

#include <chrono>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "daemon/event_bus.hpp"
#include "service/service_state.hpp"
#include "service/state_handle.hpp"

namespace dadur {

boost::asio::awaitable<void> settle_unsure_sends(std::weak_ptr<vorn_service::Shared<vorn_service::ServiceState>> state,
                                                 EventSender events, std::chrono::milliseconds period);

}  // namespace dadur
