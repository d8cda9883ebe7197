#include "modes.hpp"

namespace vorn {

ModeResult run_daemon(const std::optional<std::filesystem::path>&, bool, bool) {
  return not_available("The daemon mode");
}

}  // namespace vorn
