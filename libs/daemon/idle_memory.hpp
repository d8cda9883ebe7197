// Memory that a burst of requests leaves behind goes back to the system once
// the daemon is quiet: first the database connections' page caches, then the
// allocator's free pages in every thread's arena. The requests themselves pay
// nothing for it: the check runs on a timer and acts only after a quiet spell.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "db/pool.hpp"
#include "service/blocking_pool.hpp"

namespace dadur {

struct IdleMemoryOptions {
  // How often the daemon looks for a quiet spell.
  std::chrono::milliseconds check_every{500};
  // How long a connection must have been unused before its cache goes.
  std::chrono::milliseconds quiet{1000};
};

// Hands the allocator's free pages back to the system.
using TrimAllocator = std::function<void()>;
void trim_allocator();

// Runs until its event loop stops: after each quiet spell that follows work
// on the database, the pool's caches go, then `trim` runs once on the
// blocking workers (it walks every arena: no I/O thread waits for it).
boost::asio::awaitable<void> release_memory_when_quiet(vorn_db::DbPool pool,
                                                       std::shared_ptr<vorn_service::BlockingPool> blocking,
                                                       IdleMemoryOptions options = {},
                                                       TrimAllocator trim = trim_allocator);

}  // namespace dadur
