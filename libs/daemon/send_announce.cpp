/*
 * Looks up the kept send under `signature` and broadcasts its SendSettled event only when its
 * state is Landed or Failed. A missing event sender, an empty signature, an Unsure state or a
 * failed lookup ends it silently.
 */
#include "daemon/send_announce.hpp"

#include "service/kept_sends.hpp"

namespace dadur {

boost::asio::awaitable<void> announce_send_end(const vorn_service::Operations& ops, const EventSender& events,
                                               std::string signature) {
  if (!events || signature.empty()) co_return;
  const vorn_db::SendDb sends = ops.send_db();
  auto kept = co_await sends.find(std::move(signature));
  // The first test catches a failed read. The second catches a signature nothing is kept under.
  if (!kept || !*kept) co_return;
  switch ((*kept)->state) {
    case vorn_db::SendState::Unsure:
      co_return;
    case vorn_db::SendState::Landed:
    case vorn_db::SendState::Failed:
      break;
  }
  events->send(vorn_service::send_settled_event(**kept));
}

}  // namespace dadur
