// The WalletConnect actor's events, read for the daemon's whole life and told
// to every client as "wc_session_event". A DApp's signing request is refused at
// once: nothing in the daemon builds a signature for a DApp, and a DApp that
// hears nothing would wait forever.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "daemon/event_bus.hpp"
#include "daemon/wc_proposals.hpp"
#include "proto/daemon_messages.hpp"
#include "wc/actor.hpp"

namespace dadur {

// {"kind": variant name, ...its ids and texts}. A request's params, session
// keys and pairing-URI queries never go into it. `refused` marks a signing
// request that the daemon has answered with a rejection.
zere_zover::DaemonEvent wc_session_event(const vorn_wc::WcEvent& event, bool refused);

// Takes events until the channel is closed; each signing request is answered
// with RejectRequest (queued without ever blocking the drain), and every event
// is broadcast (lost when no client listens, which costs nothing). Each
// proposal is kept in `proposals` until decided; all go when the actor ends.
boost::asio::awaitable<void> drain_wc_events(std::shared_ptr<vorn_wc::WcEventChannel> events,
                                             std::shared_ptr<vorn_wc::WcCommandChannel> commands, EventSender bus,
                                             std::shared_ptr<PendingProposals> proposals = nullptr);

}  // namespace dadur
