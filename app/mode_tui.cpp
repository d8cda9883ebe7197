#include "modes.hpp"

namespace vorn {

ModeResult start_tui(const Cli&) { return not_available("The terminal interface (tui)"); }

}  // namespace vorn
