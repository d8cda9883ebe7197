// Bounds for a listener under load: how many connections may be open at once,
// how many bytes of unfinished input they may hold together, and the pause
// after a failed accept (out of descriptors) that grows while failures go on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace ziza_dodezi {

class ConnectionBudget;

// One admitted connection: gives its place back when dropped, with every byte
// charged to it.
class ConnectionTicket {
 public:
  ConnectionTicket(ConnectionTicket&& other) noexcept
      : budget_(std::move(other.budget_)), charged_(other.charged_) {
    other.charged_ = 0;
  }
  ConnectionTicket& operator=(ConnectionTicket&&) = delete;
  ConnectionTicket(const ConnectionTicket&) = delete;
  ConnectionTicket& operator=(const ConnectionTicket&) = delete;
  ~ConnectionTicket();

  // Sets what this connection holds to `bytes`. Growth beyond what the shared
  // budget has left is refused (false) and changes nothing.
  bool charge(std::size_t bytes);
  std::size_t charged() const { return charged_; }

 private:
  friend class ConnectionBudget;
  explicit ConnectionTicket(std::shared_ptr<ConnectionBudget> budget) : budget_(std::move(budget)) {}
  std::shared_ptr<ConnectionBudget> budget_;
  std::size_t charged_ = 0;
};

// Shared by all connections of one listener; safe from any thread.
class ConnectionBudget : public std::enable_shared_from_this<ConnectionBudget> {
 public:
  static std::shared_ptr<ConnectionBudget> make(std::size_t max_connections, std::size_t max_buffered_bytes);

  // A place for one more connection; none when all are taken.
  std::optional<ConnectionTicket> admit();

  std::size_t max_connections() const { return max_connections_; }
  std::size_t max_buffered_bytes() const { return max_bytes_; }
  std::size_t connections() const { return connections_.load(); }
  std::size_t buffered_bytes() const { return bytes_.load(); }

 private:
  friend class ConnectionTicket;
  ConnectionBudget(std::size_t max_connections, std::size_t max_bytes)
      : max_connections_(max_connections), max_bytes_(max_bytes) {}
  bool take_bytes(std::size_t n);
  void give_bytes(std::size_t n) { bytes_.fetch_sub(n); }

  const std::size_t max_connections_;
  const std::size_t max_bytes_;
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> bytes_{0};
};

// The pause after each failed accept: 100 ms, doubling up to 1.6 s, back to
// 100 ms after a success. An episode is a run of failures; only its first is
// worth a log line.
class AcceptBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirstPause{100};
  static constexpr std::chrono::milliseconds kLongestPause{1600};

  struct Pause {
    std::chrono::milliseconds wait;
    bool episode_started;  // the first failure since the last success
  };
  Pause failed();
  // True when this success ends an episode of failures.
  bool succeeded();

 private:
  std::chrono::milliseconds next_ = kFirstPause;
  bool in_episode_ = false;
};

// A run of refusals of one kind (say, connections over the cap) that is worth
// one log line when it starts and one when it ends. Safe from any thread: the
// connections of one listener are admitted on their own strands.
class RefusalEpisode {
 public:
  // True for the first refusal of an episode.
  bool refused() { return !active_.exchange(true); }
  // True when an admission ends an episode.
  bool admitted() { return active_.exchange(false); }

 private:
  std::atomic<bool> active_{false};
};

}  // namespace ziza_dodezi
