#include "modes.hpp"
#include "web/run_web.hpp"

namespace vorn {

ModeResult run_web(const std::string& bind, const std::optional<std::filesystem::path>& socket_dir) {
  auto served = vorn_web::run_web(bind, socket_dir);
  if (!served) return std::unexpected(ModeError::text(served.error()));
  return {};
}

ModeResult start_default_web(const std::filesystem::path&) { return not_available("The web interface"); }

}  // namespace vorn
