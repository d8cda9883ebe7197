// Every transaction the wallet signs is kept before it leaves, and settled
// from the chain afterwards: a stop, a lost reply or a slow chain never leaves
// a payment that nobody can find, nor one called failed that may have paid.
#include <string>

#include "core/landing.hpp"
#include "db/time_text.hpp"
#include "service/blocking.hpp"
#include "service/operations.hpp"
#include "telemetry/subscriber.hpp"
#include "wallet/wallet_error.hpp"

namespace vorn_service {

namespace {

constexpr std::string_view kLogTarget = "vorn_service::sends";

// The failure kept for a send whose blockhash can no longer land while the
// chain does not know it: it never will, and nothing was paid.
constexpr std::string_view kExpired =
    "Not landed: the transaction's blockhash expired before the network took it; nothing was paid";

// A failed send's text; one that may have landed tells the reader to look it
// up before trying again.
std::string failure_text(const vorn_wallet::WalletError& e, std::string_view what) {
  std::string text = e.to_string();
  if (e.delivery == vorn_wallet::WalletError::Delivery::Unknown && e.signature)
    text += vorn_core::may_have_landed_note(*e.signature, what);
  return text;
}

// Whether the chain answered for a signature, and how.
struct ChainAnswer {
  std::optional<vorn_db::RequestOutcome> outcome;  // none: may still land
  bool expired = false;
};

}  // namespace

boost::asio::awaitable<std::expected<std::string, Operations::SendFailure>> Operations::send_kept(
    const vorn_wallet::Wallet& wallet, const vorn_wallet::SolanaRpc& rpc, vorn_wallet::SignedSend signed_send,
    SendFacts facts, ServiceErrorKind failure, std::string_view what) const {
  using Delivery = vorn_wallet::WalletError::Delivery;
  const vorn_db::SendDb sends = send_db();
  const std::string signature = signed_send.signature;
  vorn_db::SendRecord record{signature,
                             vorn_codec::to_string(wallet.id),
                             std::move(facts.request_id),
                             std::move(facts.kind),
                             std::move(facts.recipient),
                             std::move(facts.mint),
                             std::move(facts.amount),
                             signed_send.last_valid_block_height,
                             vorn_db::SendState::Unsure,
                             std::nullopt};
  // Kept before it leaves: after any stop, what may have been paid is known.
  if (auto kept = co_await sends.record(std::move(record)); !kept)
    co_return std::unexpected(SendFailure{
        ServiceError(failure, "not sent: the transaction could not be kept before sending: " + kept.error().to_string())});
  auto keep_end = [&](vorn_db::SendState state, std::optional<std::string> error) -> boost::asio::awaitable<void> {
    std::string id = signature;
    if (auto settled = co_await sends.settle(std::move(id), state, std::move(error)); !settled)
      vorn_telemetry::warn(kLogTarget, "Could not keep how a send ended: " + settled.error().to_string(),
                           {{"signature", signature}});
  };
  // The sender is about to be told it may have landed: a landing found later
  // is news to them, and a repeat is held for a while after it.
  auto keep_answered_unsure = [&]() -> boost::asio::awaitable<void> {
    std::string id = signature;
    if (auto marked = co_await sends.mark_answered_unsure(std::move(id)); !marked)
      vorn_telemetry::warn(kLogTarget, "Could not keep that a send may have landed: " + marked.error().to_string(),
                           {{"signature", signature}});
  };
  auto job = [&]() { return rpc.send_signed(signed_send); };
  auto sent = co_await run_blocking(*blocking_, std::move(job));
  if (!sent) {
    // Not begun (a stop) means it never left; any other failure of the worker may have come after.
    const bool not_begun = sent.error().to_string().find(JobNotBegun().what()) != std::string::npos;
    if (not_begun) {
      co_await keep_end(vorn_db::SendState::Failed, sent.error().to_string());
      co_return std::unexpected(SendFailure{std::move(sent.error())});
    }
    std::string text = sent.error().to_string() + vorn_core::may_have_landed_note(signature, what);
    co_await keep_answered_unsure();
    co_return std::unexpected(SendFailure{ServiceError(failure, std::move(text)), Delivery::Unknown, signature});
  }
  if (!*sent) {
    const vorn_wallet::WalletError& e = sent->error();
    switch (e.delivery) {
      case Delivery::NotSent:
      case Delivery::Landed:
        co_await keep_end(vorn_db::SendState::Failed, e.to_string());
        break;
      case Delivery::Unknown:
        co_await keep_answered_unsure();  // settled from the chain later
        break;
    }
    co_return std::unexpected(SendFailure{ServiceError(failure, failure_text(e, what)), e.delivery, e.signature});
  }
  co_await keep_end(vorn_db::SendState::Landed, std::nullopt);
  co_return std::move(**sent);
}

Op<std::optional<vorn_db::RequestOutcome>> Operations::settle_send(vorn_db::SendRecord send) const {
  using Outcome = std::optional<vorn_db::RequestOutcome>;
  auto wallet_id = vorn_codec::parse_uuid(send.wallet_id);
  if (!wallet_id) co_return std::unexpected(ServiceError(ServiceErrorKind::WalletNotFound));
  auto wallet = co_await wallet_by_id(*wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  auto rpc = rpc_client(*wallet);
  const std::string signature = send.signature;
  const std::optional<std::uint64_t> last_valid = send.last_valid_block_height;
  auto job = [&rpc, &signature, last_valid]() -> std::expected<ChainAnswer, std::string> {
    // The height first: a transaction the chain does not know after its
    // blockhash expired can never land, and one that landed before is found.
    std::optional<std::uint64_t> height;
    if (last_valid) {
      auto h = rpc.get_block_height();
      if (!h) return std::unexpected(std::move(h.error()));
      height = *h;
    }
    auto status = rpc.signature_status(signature);
    if (!status) return std::unexpected(std::move(status.error()));
    using Level = vorn_wallet::SolanaRpc::SignatureStatus::Level;
    switch (status->level) {
      case Level::Failed:
        return ChainAnswer{vorn_db::RequestOutcome{false, signature, "Transaction failed: " + status->error}, false};
      case Level::Confirmed:
        return ChainAnswer{vorn_db::RequestOutcome{true, signature, std::nullopt}, false};
      case Level::Processed:
        return ChainAnswer{};  // seen, and may still be dropped
      case Level::Unknown:
        break;
    }
    if (height && last_valid && *height > *last_valid)
      return ChainAnswer{vorn_db::RequestOutcome{false, signature, std::string(kExpired)}, true};
    return ChainAnswer{};
  };
  auto asked = co_await run_blocking(*blocking_, std::move(job));
  if (!asked) co_return std::unexpected(std::move(asked.error()));
  if (!*asked) co_return std::unexpected(ServiceError(ServiceErrorKind::Rpc, asked->error()));
  Outcome settled = std::move((*asked)->outcome);
  if (!settled) co_return Outcome();
  const vorn_db::SendState state = settled->success ? vorn_db::SendState::Landed : vorn_db::SendState::Failed;
  std::string kept_signature = signature;
  auto kept = co_await send_db().settle_with_claim(std::move(kept_signature), state, settled->error);
  if (!kept) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, kept.error().to_string()));
  if (send.request_id) {
    std::string request_id = *send.request_id;
    vorn_db::RequestOutcome outcome = *settled;
    auto stored = co_await request_db_.record_outcome(std::move(request_id), std::move(outcome));
    if (!stored) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, stored.error().to_string()));
  }
  co_return settled;
}

Op<std::optional<vorn_db::SendRecord>> Operations::earlier_send_holding(vorn_codec::Uuid wallet_id,
                                                                        std::string recipient,
                                                                        std::optional<std::string> mint,
                                                                        std::uint64_t raw_amount) const {
  const std::string landed_since = vorn_db::utc_text(vorn_codec::utc_now() - kLandedHold);
  auto alike = co_await send_db().holding_alike(vorn_codec::to_string(wallet_id), std::move(recipient),
                                                std::move(mint), std::to_string(raw_amount), landed_since);
  if (!alike) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, alike.error().to_string()));
  if (alike->empty()) co_return std::optional<vorn_db::SendRecord>();
  co_return std::move(alike->back());
}

}  // namespace vorn_service
