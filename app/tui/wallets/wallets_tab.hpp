// The Wallets tab: the wallets, their balances, tokens and history, the
// creation, import and money dialogs with the transactions under way, and the
// SOL price; its keys, its drawing and its hints. It reaches the daemon, the
// activity log, the clipboard and the rest of the interface only through what
// it is handed (TabUses); it sees nothing else of the interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/uuid.hpp"
#include "config/config.hpp"
#include "config/key_combo.hpp"
#include "config/keybindings.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "tui/clock.hpp"
#include "tui/input_mode.hpp"
#include "tui/reading_clock.hpp"
#include "tui/tab.hpp"
#include "tui/tab_shell.hpp"
#include "tui/theme.hpp"
#include "tui/wallets/wallet_money_state.hpp"
#include "tui/wallets/wallet_state.hpp"

namespace vorn_db {
class TransactionDb;
}  // namespace vorn_db

namespace vorn::tui {

// What the tab's drawing reads: its state, what the tabs share and the interface's look.
struct WalletScreen {
  const WalletState& wallet_state;
  const MoneyState& money;
  const SharedData& shared;
  const Theme& theme;
  const vorn_config::Config& config;
  std::int8_t spinner = 0;  // the status bar's spinner frame

  // The list's selected wallet, if any.
  const vorn_wallet::Wallet* selected() const { return wallet_state.selected(shared.wallets); }
  // The wallet the open dialog was opened for, while it is listed (see tui::dialog_wallet).
  const vorn_wallet::Wallet* dialog_wallet() const;

  // The open view's status line.
  const StatusLine& status() const;
};

// What the palette's wallet commands open on the tab: each what its key on the
// wallet list does.
enum class WalletCommand : std::uint8_t { Create, Import, Send, Receive, RefreshBalance, ExportSeed, Swap, Rename, Delete };

struct WalletsTab : QuietOnOccasions {
  WalletState state;
  // Password asks (unlocks, seed exports) from the tab's dialogs still on their
  // way to the daemon: Enter in a password dialog waits for them.
  std::size_t passwords_out = 0;
  MoneyState money;                                          // the swap form, transactions under way
  // How long the open question (a delete, the seed export's prompt, a
  // transfer's review, the hold it shows, a close) has been read: opened at
  // each view change onto one and at each hold the daemon answers; a key
  // answers it only once it could be read (see answer_read).
  QuestionClock question;
  Instant (*clock)() = &Clock::now;  // what the reading is timed by; tests stand in their own
  std::shared_ptr<const vorn_db::TransactionDb> history_db;  // the history cache; none in tests
  // The SOL price the Dashboard shows (shared), fetched at most every 300 s when asked for.
  bool fetch_sol_price = false;  // the price service is asked (not in tests)
  std::optional<Instant> last_price_fetch;    // the last successful price fetch
  std::optional<Instant> last_price_attempt;  // the last fetch started, failed or not

  using Uses = TabUses<WalletsTab>;

  // Asks the daemon for the wallet list; the shared one is replaced when it answers.
  void reload(const Uses& uses);
  // The list, and the selected wallet's kept sends.
  void on_opened(const Uses& uses);
  // The daemon is back: the list, the wallets' kept sends, and the sends
  // whose answer was lost said as not known.
  void on_reconnected(const Uses& uses);
  // A send the daemon settled is said at once, and its wallet's view shows it.
  void on_event(const zere_zover::DaemonEvent& event, const Uses& uses);
  void on_changes(const DaemonChanges& changed, const Uses& uses) {
    if (changed.wallets) reload(uses);
  }
  // A wallet's row opens its details; a token's, the details on that token.
  void open_from_sidebar(const SidebarItem& item, const Uses& uses);
  // One of the palette's wallet commands.
  void run_command(WalletCommand command, const Uses& uses);
  // Asks the daemon for a wallet's token list (see TabShell::load_tokens).
  void load_tokens(const Uses& uses, const vorn_codec::Uuid& wallet_id);
  void on_key(const vorn_config::KeyEvent& key, const Uses& uses);
  // One pass of the UI loop: a stale swap quote given up, due balance refreshes and the price fetch started.
  void on_pass(const Uses& uses, Instant now);

  // How the open view takes keys; the list is the tab's root view.
  InputMode input_mode() const;

  // The open view's status line, as the view table names its record: where a
  // message said now is shown. The list's own line is `state.status`.
  StatusLine& status();
  const StatusLine& status() const;
  // Drops the messages whose time is up, on every line, and empties the lines
  // of the dialogs that are closed.
  void expire_status(Instant now);
  // After a key that left view `from`, whose line read `before` and the list's
  // `list_before`: what the key said there last is shown on the line of the
  // view now open, and the line of a dialog closed is emptied for its next opening.
  void hand_over_status(WalletView from, const StatusLine& before, const StatusLine& list_before);
  // Runs `step` (a key's work, or a result's that goes through the same steps)
  // and hands over what it said, as above.
  template <class Step>
  void saying(Step&& step) {
    drop_closed_dialog_lines();
    const WalletView from = state.view;
    const StatusLine before = status();
    const StatusLine list_before = state.status;
    std::forward<Step>(step)();
    if (state.view != from) view_opened();
    hand_over_status(from, before, list_before);
  }
  // The view now open was just opened: a question it asks starts unread.
  void view_opened();
  // Whether a key may answer the open question now; if not, it says so on the
  // open view's line (drawn inside the question's dialog) and answers nothing.
  bool answer_read();
  // Empties the line of every dialog record but the open view's.
  void drop_closed_dialog_lines();
  bool at_root() const { return state.view == WalletView::List; }
  StatusLine* copy_line() { return &status(); }
  void on_left() {}
  void on_hidden() { question.hidden(); }

  WalletScreen screen(const TabScene& scene) const {
    return WalletScreen{state, money, scene.shared, scene.theme, scene.config, scene.spinner};
  }
  // The list's selected wallet, if any.
  const vorn_wallet::Wallet* selected(const Uses& uses) const { return state.selected(uses.shell.wallets()); }
  // The wallet the open dialog was opened for, while it is listed (see tui::dialog_wallet).
  const vorn_wallet::Wallet* dialog_wallet(const Uses& uses) const;
  // The open dialog's wallet has gone from the list (deleted by another
  // client): the dialog closes, its secrets wiped, and the list says so,
  // naming it as it was last listed. Nothing else takes its answer.
  void close_for_gone_wallet(const Uses& uses, const std::string& name);
  // The wallet the open view shows: its dialog's own, or the list's selected
  // one on the list and in the views that hold none.
  const vorn_wallet::Wallet* wallet_in_view(const Uses& uses) const;
  // The wallet a key in the open dialog acts on; none once it has gone, and
  // then the dialog is closed as above.
  const vorn_wallet::Wallet* acting_wallet(const Uses& uses);
  // The list and its status line in `area`; the question the dialog drawn
  // over them in this frame asks starts or goes on being read.
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene);
  // The open dialog over the whole frame; nothing for the list.
  void draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const;
  std::string hints(const vorn_config::Keybindings& keys, std::string_view nav) const;
  TabHelp help(const vorn_config::Keybindings& keys) const;
};

using WalletUses = WalletsTab::Uses;

}  // namespace vorn::tui
