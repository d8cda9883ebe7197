// One swap of a wallet in flight at a time. A swap's check is read from the
// chain as it stands; a second swap checked while the first is still on its
// way would be judged against a state it does not land on (an account the
// first fills, the second closes to another party). So a swap's check runs
// only when no other swap of that wallet is in flight, and the wallet stays
// held until that swap's own outcome is known: landed, failed, or given up
// after the send's confirmation time, by which its blockhash can no longer land.
// The gate orders the swaps this daemon runs; a kept swap that may still land
// (one sent before a stop, or one given up on here) holds its wallet through
// its row in `sends`, which the swap's preparation reads once it has its turn.
#pragma once

#include <memory>
#include <mutex>
#include <set>

#include <boost/asio/awaitable.hpp>

#include "codec/uuid.hpp"

namespace vorn_service {

class SwapGate : public std::enable_shared_from_this<SwapGate> {
 public:
  // The wallet's turn; waits while another swap of it is in flight. The
  // wallet is released when the last copy of the hold is dropped.
  using Hold = std::shared_ptr<const void>;
  boost::asio::awaitable<Hold> enter(vorn_codec::Uuid wallet_id);

 private:
  bool try_take(const vorn_codec::Uuid& wallet_id);
  void release(const vorn_codec::Uuid& wallet_id);

  std::mutex mu_;                       // guards in_flight_
  std::set<vorn_codec::Uuid> in_flight_;  // wallets with a swap between its check and its outcome
};

}  // namespace vorn_service
