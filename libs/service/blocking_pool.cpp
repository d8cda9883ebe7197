#include "service/blocking_pool.hpp"

#include <boost/asio/thread_pool.hpp>

namespace vorn_service {

BlockingPool::BlockingPool(std::size_t threads)
    : pool_(std::make_unique<boost::asio::thread_pool>(threads == 0 ? 1 : threads)) {}

BlockingPool::~BlockingPool() {
  pool_->join();
}

void BlockingPool::finish() const { pool_->join(); }

}  // namespace vorn_service
