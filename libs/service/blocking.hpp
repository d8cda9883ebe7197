// Runs one blocking call on the worker pool and resumes the caller on its own
// executor when it is done. A call that throws ends as "Task failed: ...".
#pragma once

#include <exception>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "service/blocking_pool.hpp"
#include "service/service_error.hpp"

namespace vorn_service {

template <class F>
boost::asio::awaitable<std::expected<std::invoke_result_t<F&>, ServiceError>> run_blocking(const BlockingPool& pool,
                                                                                          F job) {
  using R = std::invoke_result_t<F&>;
  auto body = [&job]() -> boost::asio::awaitable<R> { co_return job(); };
  std::string failure;
  try {
    R out = co_await boost::asio::co_spawn(pool.pool().get_executor(), body(), boost::asio::use_awaitable);
    co_return std::expected<R, ServiceError>(std::in_place, std::move(out));
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  co_return std::expected<R, ServiceError>(std::unexpect, ServiceErrorKind::TaskFailed, std::move(failure));
}

}  // namespace vorn_service
