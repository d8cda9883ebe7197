#include "modes.hpp"

namespace vorn {

ModeResult run_web(const std::string&, const std::optional<std::filesystem::path>&) {
  return not_available("The web interface (web)");
}

ModeResult start_default_web(const std::filesystem::path&) { return not_available("The web interface"); }

}  // namespace vorn
