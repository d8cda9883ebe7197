// Built into every test executable with that executable's own "test_paths.hpp".
#include "checkout_paths.hpp"

#include "test_paths.hpp"

namespace vorn_test {

const char* source_dir() { return VORN_SOURCE_DIR; }
const char* peers_dir() { return VORN_PEERS_DIR; }

#ifdef VORN_EXE
const char* vorn_executable() { return VORN_EXE; }
#endif

#ifdef VORN_TUI_GOLDEN_DIR
const char* tui_golden_dir() { return VORN_TUI_GOLDEN_DIR; }
#endif

}  // namespace vorn_test
