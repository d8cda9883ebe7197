#include "service/send_hold.hpp"

#include "core/landing.hpp"

namespace vorn_service {

Op<std::optional<vorn_db::SendRecord>> send_held_by(const Operations& ops,
                                                    const Operations::PreparedTransfer& transfer,
                                                    const std::optional<std::string>& despite) {
  auto earlier =
      co_await ops.earlier_send_holding(transfer.wallet.id, transfer.recipient, transfer.mint, transfer.raw_amount);
  if (!earlier) co_return std::unexpected(std::move(earlier.error()));
  if (*earlier && despite && *despite == (*earlier)->signature) co_return std::optional<vorn_db::SendRecord>();
  co_return std::move(*earlier);
}

std::string held_text(const vorn_db::SendRecord& earlier) {
  switch (earlier.state) {
    case vorn_db::SendState::Landed:
      return vorn_core::held_for_landed_text(earlier.signature);
    case vorn_db::SendState::Unsure:
    case vorn_db::SendState::Failed:
      break;
  }
  return vorn_core::held_for_earlier_text(earlier.signature);
}

}  // namespace vorn_service
