// The crash path of the terminal interface: whatever fails unexpectedly, on any
// thread, restores the terminal, appends a "[PANIC] " record to the activity
// log, tells the user on standard error and ends the process with status 1.
#pragma once

#include <exception>
#include <filesystem>
#include <string_view>

namespace vorn::tui {

// Installs the hook once for the process (std::terminate included). `restore`
// must be safe to call at any time; it puts the terminal back.
void install_panic_hook(std::filesystem::path log_file, void (*restore)());

// The hook itself.
[[noreturn]] void panic(std::string_view message);

// Completion handler for background coroutines: an exception reaches panic().
void crash_on_exception(std::exception_ptr failure);

}  // namespace vorn::tui
