// Every transaction the wallet signs is kept before it leaves, and settled
// from the chain afterwards: a stop, a lost reply or a slow chain never leaves
// a payment that nobody can find, nor one called failed that may have paid.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/landing.hpp"
#include "db/time_text.hpp"
#include "service/blocking.hpp"
#include "service/operations.hpp"
#include "service/whole_blocks.hpp"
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

// A blockhash lets a transaction land for this many blocks after the block
// it names: a send kept without the slot it was signed at cannot have landed
// before its bound less this (a slot is never below its block's height).
constexpr std::uint64_t kBlockhashBlocks = 150;

// The chain's answer for one kept send; none while it may still land.
struct Verdict {
  std::size_t index = 0;  // into the sends asked about
  vorn_db::RequestOutcome outcome;
  vorn_db::ChainEnd end = vorn_db::ChainEnd::Landed;
};

// The first slot at which `send` could have landed.
std::uint64_t landing_floor(const vorn_db::SendRecord& send) {
  if (send.read_at_slot) return *send.read_at_slot;
  const std::uint64_t bound = send.last_valid_block_height.value_or(0);
  return bound > kBlockhashBlocks ? bound - kBlockhashBlocks : 0;
}

// What one endpoint said: the verdicts it gave, and the first reading it did
// not give. A send whose verdict needed that reading stays unsure; the others
// are settled all the same.
struct ChainAnswers {
  std::vector<Verdict> verdicts;
  std::optional<std::string> missing;
  void missed(std::string error) {
    if (!missing) missing = std::move(error);
  }
};

// Reads the statuses of sends, history searched, in batches, and gives the
// verdicts they decide: a status saying the send landed, or failed on the
// chain. A status answer that does not know a send decides nothing by
// itself: an endpoint may answer statuses from a backend that never saw the
// send's blocks. One read at or after the slot where the height was past the
// send's bound is passed on, for the blocks themselves to show whether the
// send is in one of them.
class StatusReader {
 public:
  StatusReader(const vorn_wallet::SolanaRpc& rpc, const std::vector<vorn_db::SendRecord>& all,
               std::optional<vorn_wallet::SolanaRpc::HeightAt> height, ChainAnswers& answers)
      : rpc_(rpc), all_(all), height_(height), answers_(answers) {}

  // Whether the chain is past the send's bound: only then can it never land.
  bool past_bound(std::size_t i) const {
    const auto& bound = all_[i].last_valid_block_height;
    return bound && height_ && height_->height > *bound;
  }

  // Asks the statuses of `sends` (indices into the sends) in batches; a send
  // past its bound that a fresh enough answer does not know is passed to
  // `unknown`.
  template <typename OnUnknown>
  void ask(const std::vector<std::size_t>& sends, OnUnknown&& unknown) {
    const std::size_t most = vorn_wallet::SolanaRpc::kMaxStatusBatch;
    for (std::size_t first = 0; first < sends.size(); first += most) {
      const std::size_t end = std::min(sends.size(), first + most);
      std::vector<std::string> signatures;
      for (std::size_t k = first; k < end; ++k) signatures.push_back(all_[sends[k]].signature);
      auto read = rpc_.signature_statuses(signatures);
      if (!read) {
        answers_.missed(std::move(read.error()));
        continue;
      }
      for (std::size_t k = first; k < end; ++k) {
        const std::size_t i = sends[k];
        if (knows(i, read->statuses[k - first])) continue;
        if (past_bound(i) && read->context_slot >= height_->slot) unknown(i);
      }
    }
  }

 private:
  using Status = vorn_wallet::SolanaRpc::SignatureStatus;

  // Whether the answer knows the send. Landed or failed on the chain, that is
  // its verdict; seen only processed, it may still be dropped, yet nothing
  // says it never landed.
  bool knows(std::size_t i, const Status& status) {
    const vorn_db::SendRecord& send = all_[i];
    switch (status.level) {
      case Status::Level::Failed:
        answers_.verdicts.push_back(
            {i, {false, send.signature, "Transaction failed: " + status.error}, vorn_db::ChainEnd::FailedOnChain});
        return true;
      case Status::Level::Confirmed:
        answers_.verdicts.push_back({i, {true, send.signature, std::nullopt}, vorn_db::ChainEnd::Landed});
        return true;
      case Status::Level::Processed:
        return true;
      case Status::Level::Unknown:
        return false;
    }
    return false;
  }

  const vorn_wallet::SolanaRpc& rpc_;
  const std::vector<vorn_db::SendRecord>& all_;
  std::optional<vorn_wallet::SolanaRpc::HeightAt> height_;
  ChainAnswers& answers_;
};

// Asks one endpoint about `sends` (indices into `all`): its height once, the
// statuses in batches. A send past its bound that the status answer does not
// know is recorded never landed only once the node shows every block the send
// could have landed in and none of them holds it; the blocks of all such
// sends are read together, each once. A node that cannot show that, a block
// that holds the send (its status, once known, says how it ended), or a
// reading refused or failed leaves it unsure, and its blocks are read again
// only after a pause (`pauses`); its status is read every pass meanwhile.
ChainAnswers ask_chain(const vorn_wallet::SolanaRpc& rpc, const std::vector<vorn_db::SendRecord>& all,
                       const std::vector<std::size_t>& sends, ProofPauses& pauses) {
  ChainAnswers answers;
  const std::string& endpoint = rpc.url();
  std::optional<vorn_wallet::SolanaRpc::HeightAt> height;
  const bool any_bound =
      std::ranges::any_of(sends, [&](std::size_t i) { return all[i].last_valid_block_height.has_value(); });
  if (any_bound) {
    // Read before the statuses, so that they can be compared with it.
    auto h = rpc.block_height_at_slot();
    if (h) height = *h;
    else answers.missed(std::move(h.error()));
  }
  StatusReader reader(rpc, all, height, answers);
  const auto now = ProofPauses::Clock::now();
  std::vector<std::size_t> unknown;
  reader.ask(sends, [&](std::size_t i) {
    if (pauses.due(all[i].signature, endpoint, now)) unknown.push_back(i);  // its status alone is read until then
  });
  std::vector<SoughtSend> sought;
  for (std::size_t i : unknown)
    sought.push_back({{landing_floor(all[i]), *all[i].last_valid_block_height, height->slot}, all[i].signature});
  const std::vector<BlocksShow> shown = find_in_blocks(rpc, sought);
  for (std::size_t k = 0; k < unknown.size(); ++k) {
    const vorn_db::SendRecord& send = all[unknown[k]];
    std::optional<std::string> why;
    if (!shown[k]) why = shown[k].error();
    else if (*shown[k])
      why = "the node's block at slot " + std::to_string(**shown[k]) +
            " holds it, while its status answer does not know it yet";
    if (!why) {
      answers.verdicts.push_back(
          {unknown[k], {false, send.signature, std::string(kExpired)}, vorn_db::ChainEnd::NeverLanded});
      continue;
    }
    pauses.unproven(send.signature, endpoint, now);
    answers.missed("send " + send.signature + " may still have landed: " + *why);
  }
  for (const Verdict& v : answers.verdicts) pauses.forget(all[v.index].signature);
  return answers;
}

}  // namespace

boost::asio::awaitable<std::expected<std::string, Operations::SendFailure>> Operations::send_kept(
    const vorn_wallet::Wallet& wallet, const vorn_wallet::SolanaRpc& rpc, vorn_wallet::SignedSend signed_send,
    SendFacts facts, ServiceErrorKind failure, std::string_view what, PaymentTurn* turn) const {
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
                             std::nullopt,
                             std::nullopt,
                             false,
                             rpc.url(),
                             signed_send.read_at_slot,
                             std::move(facts.priority_fee),
                             std::move(facts.command_id)};
  // A keyed request holds an open claim while it runs: how its send ended on
  // the chain is kept in the commit that finishes the key's use.
  bool ends_with_use = false;
  if (record.request_id) {
    auto open = co_await sends.claim_open(*record.request_id);
    ends_with_use = open && *open;
  }
  record.payer = wallet.public_address;
  // The human's own send is answered as its end is kept; a request's sender
  // only once the request's answer is handed to it.
  const vorn_db::SenderHears hears = record.request_id ? vorn_db::SenderHears::Later : vorn_db::SenderHears::Now;
  // Kept before it leaves: after any stop, what may have been paid is known.
  auto kept = co_await sends.record(std::move(record));
  if (!kept)
    co_return std::unexpected(SendFailure{
        ServiceError(failure, "not sent: the transaction could not be kept before sending: " + kept.error().to_string())});
  // The same bytes kept before are another send's transaction: this one
  // neither sends it as its own nor settles it.
  if (!*kept)
    co_return std::unexpected(SendFailure{ServiceError(failure, vorn_core::same_transaction_text(signature)),
                                          Delivery::NotSent, std::nullopt, signature});
  // A second identical request now finds this send.
  if (turn) turn->kept(signature);
  auto keep_end = [&](vorn_db::SendState state, std::optional<std::string> error) -> boost::asio::awaitable<void> {
    std::string id = signature;
    if (auto settled = co_await sends.settle(std::move(id), state, std::move(error), hears); !settled)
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
        co_await keep_end(vorn_db::SendState::Failed, e.to_string());
        break;
      case Delivery::Landed:
        if (!ends_with_use) co_await keep_end(vorn_db::SendState::Failed, e.to_string());
        break;
      case Delivery::Unknown:
        co_await keep_answered_unsure();  // settled from the chain later
        break;
    }
    co_return std::unexpected(SendFailure{ServiceError(failure, failure_text(e, what)), e.delivery, e.signature});
  }
  if (!ends_with_use) co_await keep_end(vorn_db::SendState::Landed, std::nullopt);
  co_return std::move(**sent);
}

Op<std::optional<vorn_db::RequestOutcome>> Operations::settle_send(vorn_db::SendRecord send) const {
  const std::string signature = send.signature;
  std::vector<vorn_db::SendRecord> one;
  one.push_back(std::move(send));
  auto settled = co_await settle_sends(std::move(one));
  if (!settled) co_return std::unexpected(std::move(settled.error()));
  for (auto& s : *settled)
    if (s.signature == signature) co_return std::optional<vorn_db::RequestOutcome>(std::move(s.outcome));
  co_return std::optional<vorn_db::RequestOutcome>();
}

Op<std::vector<Operations::SettledSend>> Operations::settle_sends(std::vector<vorn_db::SendRecord> sends) const {
  std::vector<SettledSend> settled;
  if (sends.empty()) co_return settled;
  // Each send at the endpoint it went through; one kept before that was
  // known at its wallet's, or the configured default's once the wallet is gone.
  auto wallets = co_await list_wallets();
  if (!wallets) co_return std::unexpected(std::move(wallets.error()));
  std::map<std::string, std::vector<std::size_t>> by_endpoint;
  std::map<std::string, WalletRpc> endpoints;
  for (std::size_t i = 0; i < sends.size(); ++i) {
    WalletRpc at = endpoint(vorn_wallet::Wallet{});
    auto id = vorn_codec::parse_uuid(sends[i].wallet_id);
    auto owner = std::ranges::find_if(*wallets, [&](const vorn_wallet::Wallet& w) { return id && w.id == *id; });
    if (owner != wallets->end()) at = endpoint(*owner);
    if (sends[i].rpc_url) at.url = *sends[i].rpc_url;
    by_endpoint[at.url].push_back(i);
    endpoints.emplace(at.url, std::move(at));
  }
  std::optional<ServiceError> failed;
  for (const auto& [url, group] : by_endpoint) {
    auto rpc = rpc_client_at(endpoints.at(url));
    auto job = [&rpc, &sends, &group, pauses = proof_pauses_]() { return ask_chain(rpc, sends, group, *pauses); };
    auto asked = co_await run_blocking(*blocking_, std::move(job));
    if (!asked) co_return std::unexpected(std::move(asked.error()));
    // What it did not say is asked again next time; what it said is kept now.
    if (asked->missing) failed = ServiceError(ServiceErrorKind::Rpc, *asked->missing);
    for (Verdict& v : asked->verdicts) {
      std::string signature = sends[v.index].signature;
      auto kept = co_await send_db().settle_from_chain(signature, v.end, v.outcome.error);
      if (!kept) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, kept.error().to_string()));
      std::optional<std::string> shown;
      if (kept->request_stored) shown = sends[v.index].request_id;
      settled.push_back(SettledSend{std::move(signature), std::move(shown), std::move(v.outcome)});
    }
  }
  if (failed && settled.empty()) co_return std::unexpected(std::move(*failed));
  if (failed)
    vorn_telemetry::warn(kLogTarget, "Some sends stay unsure: a reading needed to settle them was not given: " +
                                         failed->to_string());
  co_return settled;
}

Op<void> Operations::finish_keyed_send(vorn_codec::Uuid slk_id, vorn_codec::Uuid usage_id, std::string outcome,
                                       std::string signature, vorn_db::SendState state,
                                       std::optional<std::string> error, std::optional<std::string> kept_fee) const {
  std::optional<std::string> send_error;
  if (state == vorn_db::SendState::Failed) send_error = error;
  auto kept = co_await send_db().settle_with_use(std::move(signature), state, std::move(send_error),
                                                 vorn_codec::to_string(usage_id), std::move(outcome),
                                                 std::move(error), std::move(kept_fee));
  if (!kept) co_return std::unexpected(ServiceError(ServiceErrorKind::SlkUsage, kept.error().to_string()));
  announce_key_change(slk_id, KeyChangeKind::Used);
  co_return std::expected<void, ServiceError>{};
}

Op<std::optional<vorn_db::SendRecord>> Operations::earlier_send_holding(vorn_codec::Uuid wallet_id,
                                                                        std::string recipient,
                                                                        std::optional<std::string> mint,
                                                                        std::uint64_t raw_amount, HoldRoad road,
                                                                        std::optional<std::string> sent_since) const {
  const std::string landed_since = vorn_db::utc_text(vorn_codec::utc_now() - kLandedHold);
  vorn_db::LandingsHeld held = vorn_db::LandingsHeld::ToldMayHaveLanded;
  switch (road) {
    case HoldRoad::Agent:
      break;
    case HoldRoad::Human:
      held = vorn_db::LandingsHeld::Every;
      break;
  }
  auto alike = co_await send_db().holding_alike(vorn_codec::to_string(wallet_id), std::move(recipient),
                                                std::move(mint), std::to_string(raw_amount), landed_since, held,
                                                std::move(sent_since));
  if (!alike) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, alike.error().to_string()));
  if (alike->empty()) co_return std::optional<vorn_db::SendRecord>();
  co_return std::move(alike->back());
}

}  // namespace vorn_service
