#include "wc/diag.hpp"

#include <spdlog/spdlog.h>

namespace vorn_wc {

void diag(DiagLevel level, std::string_view target, const std::string& message) {
  auto logger = spdlog::get(std::string(target));
  if (!logger) logger = spdlog::default_logger();
  if (!logger) return;
  static constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::trace, spdlog::level::debug,
                                                          spdlog::level::info, spdlog::level::warn,
                                                          spdlog::level::err};
  logger->log(kLevels[static_cast<int>(level)], "{}", message);
}

}  // namespace vorn_wc
