// The unlock, secret display, protection change, rename and delete dialogs.
#include "tui/ui_wallet_dialogs.hpp"

namespace vorn::tui::ui {

using namespace vorn_term;

// Until their contents are built these dialogs show their frame alone.
void draw_enter_password_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_show_seed_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_delete_confirm_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_change_protection_current_password_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_change_protection_select_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_change_protection_new_password_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_change_protection_key_file_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_rename_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }

}  // namespace vorn::tui::ui
