// Runs one blocking call on the worker pool and resumes the caller on its own
// executor when it is done. A call that throws ends as "Task failed: ...".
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

template <class F>
boost::asio::awaitable<std::expected<std::invoke_result_t<F&>, ServiceError>> run_blocking(const BlockingPool& pool,
                                                                                          F job) {
  using R = std::invoke_result_t<F&>;
  std::string failure;
  try {
    co_return std::expected<R, ServiceError>(std::in_place, co_await vorn_db::run_on(pool.pool(), job));
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  co_return std::expected<R, ServiceError>(std::unexpect, ServiceErrorKind::TaskFailed, std::move(failure));
}

}  // namespace vorn_service
