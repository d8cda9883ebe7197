/*
 * Turns any unexpected failure into one crash report and ends the process with status 1. The
 * report restores the terminal through a stored callback, appends a record with the message and a
 * backtrace to the log file, and prints a short notice to stderr. The log path and callback are
 * set once by install_panic_hook. An atomic flag lets only the first panic report. Both
 * std::terminate and crash_on_exception lead into panic(). Before installation, panic still writes
 * to stderr and exits.
 */
#include "tui/panic_hook.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "tui/activity_log_file.hpp"

namespace vorn::tui {
namespace {

// Written once at installation, before any other thread can panic.
std::filesystem::path g_log_file;
// Null until installation; panic then skips the terminal restore.
void (*g_restore)() = nullptr;
// The first panic sets this, and any later one on any thread sees true from exchange and exits at
// once without reporting.
std::atomic<bool> g_panicking{false};

std::string backtrace_text() {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  // Returns one allocated block freed below; if it fails, names is null and every frame prints
  // "?".
  char** names = ::backtrace_symbols(frames, n);
  std::string out = "stack backtrace:\n";
  for (int i = 0; i < n; ++i) {
    out += "  " + std::to_string(i) + ": " + (names ? names[i] : "?") + "\n";
  }
  std::free(names);
  return out;
}

std::string exception_message(std::exception_ptr failure) {
  if (!failure) return "terminate called without an active exception";
  try {
    // Rethrowing recovers the type: what() for a std::exception, fixed text for anything else.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

[[noreturn]] void on_terminate() { panic(exception_message(std::current_exception())); }

}  // namespace

void install_panic_hook(std::filesystem::path log_file, void (*restore)()) {
  g_log_file = std::move(log_file);
  g_restore = restore;
  std::set_terminate(on_terminate);
}

void panic(std::string_view message) {
  // A second panic while the first one reports ends at once.
  if (g_panicking.exchange(true)) ::_exit(1);
  // Runs before anything is written, so the notice below lands on a restored terminal.
  if (g_restore) g_restore();
  const std::string record = "[PANIC] " + std::string(message) + "\n" + backtrace_text() + "\n";
  // A failed append is ignored; the stderr notice and the exit still happen.
  if (!g_log_file.empty()) (void)append_log_text(g_log_file, record);
  // %.*s with the size, because a string_view need not end in a null.
  std::fprintf(stderr, "VORN crashed. Details in log file.\n%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  ::_exit(1);
}

void crash_on_exception(std::exception_ptr failure) {
  // A null pointer means the coroutine finished without an exception, and this returns normally.
  if (failure) panic(exception_message(failure));
}

}  // namespace vorn::tui
