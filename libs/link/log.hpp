// Diagnostic events of the bridge: a target, a message and named fields. They go
// to the process-wide logger, which link mode points at standard error. No event
// may carry a key token or a pairing URI.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace vorn_link::log {

inline constexpr std::string_view kServer = "vorn_link";
inline constexpr std::string_view kSocket = "vorn_link::socket";
inline constexpr std::string_view kTools = "vorn_link::tools";

struct Field {
  std::string_view name;
  std::string_view value;
};

void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});
void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});
void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});
void error_with(std::string_view target, std::string_view message, std::span<const Field> fields);

// If the process-wide logger writes to standard output, point it at standard error:
// in stdio mode standard output carries protocol lines only.
void keep_stdout_clean();

}  // namespace vorn_link::log
