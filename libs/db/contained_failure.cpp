#include "db/contained_failure.hpp"

#include <exception>
#include <new>
#include <string>

#include <boost/asio/io_context.hpp>

#include "telemetry/subscriber.hpp"

namespace vorn_db {

void log_contained_failure(std::string_view target, std::string_view what, const std::exception& e) noexcept {
  try {
    vorn_telemetry::error(target, std::string(what) + ": " + (is_out_of_memory(e) ? "out of memory" : e.what()));
  } catch (...) {
    // Nothing to do without memory; the failure itself is contained.
  }
}

bool is_out_of_memory(const std::exception& e) noexcept { return dynamic_cast<const std::bad_alloc*>(&e) != nullptr; }

void run_contained(boost::asio::io_context& io, std::string_view target, std::string_view what) noexcept {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      log_contained_failure(target, what, e);
    } catch (...) {
      // Not a standard exception: nothing more to say about it (and nothing to allocate).
      log_contained_failure(target, what, std::bad_exception());
    }
  }
}

}  // namespace vorn_db
