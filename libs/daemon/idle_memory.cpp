#include "daemon/idle_memory.hpp"

#include <malloc.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "db/worker_threads.hpp"

namespace dadur {

void trim_allocator() { ::malloc_trim(0); }

boost::asio::awaitable<void> release_memory_when_quiet(vorn_db::DbPool pool,
                                                       std::shared_ptr<vorn_service::BlockingPool> blocking,
                                                       IdleMemoryOptions options, TrimAllocator trim) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    timer.expires_after(options.check_every);
    co_await timer.async_wait(boost::asio::use_awaitable);
    // Nothing released means no connection was used since the last quiet
    // spell (or one is in use now): no trim either.
    if (co_await pool.release_idle_memory(options.quiet) == 0 || !trim) continue;
    if (!blocking) {
      trim();
      continue;
    }
    // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
    auto on_worker = [&trim] { trim(); };
    co_await vorn_db::run_on(blocking->pool(), on_worker);
  }
}

}  // namespace dadur
