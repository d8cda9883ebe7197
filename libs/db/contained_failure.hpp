// An exception (in practice std::bad_alloc when memory runs out) stops at the
// work it happened in: a request, a connection, one handler of an event loop.
// It is logged here, and the process, its other work and its threads go on.
#pragma once

#include <exception>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace vorn_db {

// Logs "{what}: {reason}" at error level on `target`; never throws (when even
// that fails for want of memory, nothing is logged).
void log_contained_failure(std::string_view target, std::string_view what, const std::exception& e) noexcept;

// Whether `e` says that memory ran out.
bool is_out_of_memory(const std::exception& e) noexcept;

// Runs `io` on the calling thread until it runs out of work. A handler that
// throws loses its own work only: the failure is logged as "{what}: ..." on
// `target` and the loop runs on, as Asio allows after such an exception. The
// body of every thread that runs handlers, so none of them ends the process.
void run_contained(boost::asio::io_context& io, std::string_view target, std::string_view what) noexcept;

}  // namespace vorn_db
