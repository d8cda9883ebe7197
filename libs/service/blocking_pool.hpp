// The worker threads that run blocking engine work (RPC calls, Argon2), so
// that it never occupies the I/O threads. Use run_blocking (blocking.hpp).
#pragma once

#include <cstddef>
#include <memory>

namespace boost::asio {
class thread_pool;
}

namespace vorn_service {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t threads = 8);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  boost::asio::thread_pool& pool() const { return *pool_; }

  // Lets every job handed over so far finish (each answers into its caller's
  // event loop), then ends the threads: for an event loop that stopped and is
  // about to be destroyed. Jobs handed over later never run.
  void finish() const;

 private:
  std::unique_ptr<boost::asio::thread_pool> pool_;
};

}  // namespace vorn_service
