// Runs one store operation to completion from synchronous code (start-up
// paths, tests, tools): a private io_context drives the coroutine while the
// SQLite work happens on the pool's worker thread.
#pragma once

#include <exception>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace vorn_db {

template <class T>
T block_on(boost::asio::awaitable<T> op) {
  boost::asio::io_context io;
  std::optional<T> out;
  std::exception_ptr failure;
  auto wrapper = [](boost::asio::awaitable<T> inner, std::optional<T>& result) -> boost::asio::awaitable<void> {
    result.emplace(co_await std::move(inner));
  };
  boost::asio::co_spawn(io, wrapper(std::move(op), out), [&](std::exception_ptr e) { failure = e; });
  io.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*out);
}

}  // namespace vorn_db
