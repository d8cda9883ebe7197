/*
 * Applies the hold against paying twice. send_held_by asks Operations for the latest earlier alike
 * send on the transfer's road and clears the hold when seen.despite names that send.
 * send_held_in_turn first takes the payment's turn, then asks send_held_by. If nothing holds the
 * transfer, it also checks the sends that turn holders kept meanwhile. held_text picks the text
 * shown to the sender by the earlier send's state.
 */
#include "service/send_hold.hpp"

#include <ranges>

namespace vorn_service {

Op<std::optional<vorn_db::SendRecord>> send_held_by(const Operations& ops,
                                                    const Operations::PreparedTransfer& transfer,
                                                    const HoldSeen& seen) {
  auto earlier = co_await ops.earlier_send_holding(transfer.wallet.id, transfer.recipient, transfer.mint,
                                                   transfer.raw_amount, seen.road, seen.looked_at);
  if (!earlier) co_return std::unexpected(std::move(earlier.error()));
  // Naming the holding send's signature releases only that send; a different earlier send still
  // holds.
  if (*earlier && seen.despite && *seen.despite == (*earlier)->signature)
    co_return std::optional<vorn_db::SendRecord>();
  co_return std::move(*earlier);
}

Op<std::optional<vorn_db::SendRecord>> send_held_in_turn(const Operations& ops,
                                                         Operations::PreparedTransfer& transfer,
                                                         const HoldSeen& seen) {
  if (auto taken = co_await ops.take_turn(transfer); !taken) co_return std::unexpected(std::move(taken.error()));
  auto earlier = co_await send_held_by(ops, transfer, seen);
  // A store error or a found hold is returned as is; only "nothing holds" goes on to the sends
  // kept meanwhile.
  if (!earlier || *earlier) co_return earlier;
  const vorn_db::SendDb sends = ops.send_db();
  // Newest first: the one this request waited for last.
  for (const std::string& signature : std::views::reverse(transfer.turn.kept_meanwhile())) {
    if (seen.despite && *seen.despite == signature) continue;
    std::string id = signature;
    auto kept = co_await sends.find(std::move(id));
    if (!kept) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, kept.error().to_string()));
    // Any state other than Failed holds, whether Unsure or Landed; a signature that is not in the
    // store is passed over.
    if (*kept && (*kept)->state != vorn_db::SendState::Failed) co_return std::move(*kept);
  }
  co_return std::optional<vorn_db::SendRecord>();
}

std::string held_text(const vorn_db::SendRecord& earlier, vorn_core::HeldReader reader) {
  // Only Landed gets the landed text; Unsure and Failed both fall through to the may-still-land
  // text.
  switch (earlier.state) {
    case vorn_db::SendState::Landed:
      return vorn_core::held_for_landed_text(earlier.signature, reader);
    case vorn_db::SendState::Unsure:
    case vorn_db::SendState::Failed:
      break;
  }
  return vorn_core::held_for_earlier_text(earlier.signature, reader);
}

}  // namespace vorn_service
