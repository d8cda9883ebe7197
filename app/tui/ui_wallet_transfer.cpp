// The transfer, airdrop and token-account dialogs.
#include "tui/ui_wallet_dialogs.hpp"

namespace vorn::tui::ui {

using namespace vorn_term;

// Until their contents are built these dialogs show their frame alone.
void draw_transfer_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
// Each of these takes the App as const, so drawing a transfer or token step reads state and never
// changes it.
void draw_transfer_confirm_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_transfer_password_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_airdrop_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_token_transfer_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
// The token transfer and token-closing steps draw the same bare frame as the SOL transfer steps
// above.
void draw_token_transfer_confirm_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_token_transfer_password_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
// Closing empty token accounts and its password step behave the same way, as an empty dialog
// frame.
void draw_close_empty_tokens_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }
void draw_close_tokens_password_dialog(Frame& frame, const App& app) { open_dialog(frame, app); }

}  // namespace vorn::tui::ui
