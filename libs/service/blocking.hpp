// Runs one blocking call on the worker pool and resumes the caller on its own
// executor when it is done. A call that throws ends as "Task failed: ...", and
// so does one that had not begun when the pool was abandoned.
#pragma once

#include <exception>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "db/worker_threads.hpp"
#include "service/blocking_pool.hpp"
#include "service/service_error.hpp"

namespace vorn_service {

// A job the pool was abandoned before it began: it never runs.
struct JobNotBegun : std::exception {
  const char* what() const noexcept override { return "not begun: the process is stopping"; }
};

template <class F>
boost::asio::awaitable<std::expected<std::invoke_result_t<F&>, ServiceError>> run_blocking(const BlockingPool& pool,
                                                                                          F job) {
  using R = std::invoke_result_t<F&>;
  std::string failure;
  auto unless_abandoned = [&pool, &job]() -> R {
    if (pool.abandoned()) throw JobNotBegun();
    return job();
  };
  try {
    co_return std::expected<R, ServiceError>(std::in_place, co_await vorn_db::run_on(pool.pool(), unless_abandoned));
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  co_return std::expected<R, ServiceError>(std::unexpect, ServiceErrorKind::TaskFailed, std::move(failure));
}

}  // namespace vorn_service
