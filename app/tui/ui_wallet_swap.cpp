// The swap dialogs.
#include "tui/ui_wallet_dialogs.hpp"

namespace vorn::tui::ui {

using namespace vorn_term;

// Until their contents are built these dialogs show their frame alone.
void draw_swap_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_swap_quote_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_swap_password_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }

}  // namespace vorn::tui::ui
