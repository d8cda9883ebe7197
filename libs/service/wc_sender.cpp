/*
 * Both functions read the actor's sender under the state's read guard. An absent sender means no
 * actor is running, and a refused send means its queue is closed or full.
 */
#include "service/wc_sender.hpp"

#include "service/service_state.hpp"

namespace vorn_service {

boost::asio::awaitable<bool> wc_actor_running(StateHandle state) {
  auto guard = co_await state->read();
  co_return guard->wc_command_tx.has_value();
}

boost::asio::awaitable<std::optional<std::string>> send_wc_command(StateHandle state, zere_zover::WcCommand command) {
  auto guard = co_await state->read();
  if (!guard->wc_command_tx) co_return std::string(kWcNotRunning);
  // The guard is held across the send, which relies on the sender never waiting.
  if (!(*guard->wc_command_tx)(std::move(command))) co_return std::string(kWcRelayGone);
  co_return std::nullopt;
}

}  // namespace vorn_service
