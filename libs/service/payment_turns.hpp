// One payment at a time. Between the hold against paying twice (is an earlier
// same payment on its way?) and the keeping of the new send in `sends` lie the
// key's claim, the blockhash read, signing and the simulation: network work a
// second identical request must not slip past. So a transfer takes the turn of
// its payment (wallet, recipient, mint, raw amount) before the hold is asked
// and gives it up once its send is kept, or once it ends before that. A second
// identical request waits for the turn, then learns what the first kept and is
// held by it; different payments of one wallet never wait for each other.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "codec/uuid.hpp"

namespace vorn_service {

// What a transfer pays, as the hold compares it.
struct PaymentKey {
  vorn_codec::Uuid wallet_id;
  std::string recipient;
  std::string mint;  // empty for SOL
  std::uint64_t raw_amount = 0;
  auto operator<=>(const PaymentKey&) const = default;
};

class PaymentTurns;

// A payment's turn, held until its send is kept or it is dropped.
class PaymentTurn {
 public:
  PaymentTurn() = default;  // holds no turn
  PaymentTurn(PaymentTurn&& other) noexcept;
  PaymentTurn& operator=(PaymentTurn&& other) noexcept;
  PaymentTurn(const PaymentTurn&) = delete;
  PaymentTurn& operator=(const PaymentTurn&) = delete;
  ~PaymentTurn() { end(std::nullopt); }

  bool held() const { return turns_ != nullptr; }
  // The sends of this payment that requests holding the turn while this one
  // waited kept, oldest first: they came at the same time as this one.
  const std::vector<std::string>& kept_meanwhile() const { return kept_meanwhile_; }
  // The send is kept under `signature`: whoever waits learns of it, and the turn ends.
  void kept(std::string signature) { end(std::move(signature)); }

 private:
  friend class PaymentTurns;
  void end(std::optional<std::string> kept_signature);

  std::shared_ptr<PaymentTurns> turns_;  // none once ended
  PaymentKey key_;
  std::vector<std::string> kept_meanwhile_;
};

class PaymentTurns : public std::enable_shared_from_this<PaymentTurns> {
 public:
  // The payment's turn; waits while another request holds it. None when
  // `stop` is set before it comes (the daemon stops: nothing more is sent).
  boost::asio::awaitable<std::optional<PaymentTurn>> take(PaymentKey key,
                                                          std::shared_ptr<const std::atomic<bool>> stop);

 private:
  friend class PaymentTurn;
  struct Entry {
    bool held = false;
    std::size_t waiting = 0;
    std::vector<std::string> kept;  // by the turns held since the entry was made
  };
  void start_waiting(const PaymentKey& key);
  // The turn if it is free now, with what was kept meanwhile; none when held.
  std::optional<std::vector<std::string>> try_take(const PaymentKey& key);
  void stop_waiting(const PaymentKey& key);
  void release(const PaymentKey& key, std::optional<std::string> kept_signature);
  void forget_if_unused(std::map<PaymentKey, Entry>::iterator it);

  std::mutex mu_;                         // guards entries_
  std::map<PaymentKey, Entry> entries_;  // payments held or waited for; no others
};

}  // namespace vorn_service
