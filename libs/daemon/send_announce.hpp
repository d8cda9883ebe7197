// Every interface is told how a kept send ended as soon as the daemon knows,
// whichever road settled it: the settler's pass, or the send's own wait for
// the chain, whose answer may never have reached the human who asked.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "daemon/event_bus.hpp"
#include "service/operations.hpp"

namespace dadur {

// Sends the SendSettled event for the kept send `signature` once it has an
// end; nothing while it may still land, or when nothing is kept under it.
boost::asio::awaitable<void> announce_send_end(const vorn_service::Operations& ops, const EventSender& events,
                                               std::string signature);

}  // namespace dadur
