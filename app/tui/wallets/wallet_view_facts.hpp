// Everything the Wallets tab knows about each of its views, in one table
// (wallet_view_facts.cpp): a new view is one row there, and a view without a
// row does not compile. Key routing, drawing, the dialog frame, the status
// bar's hints and diagnostics all read from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tui/wallets/wallet_state.hpp"
#include "tui/wallets/wallets_tab.hpp"

namespace vorn_config {
struct KeyEvent;
struct Keybindings;
}  // namespace vorn_config
namespace vorn_term {
class Frame;
struct Rect;
}  // namespace vorn_term

namespace vorn::tui {

enum class InputMode : std::uint8_t;
namespace ui {
enum class PopupKind : std::uint8_t;
struct DialogFrame;
}  // namespace ui

// The dialog record that names the wallet a view acts on.
enum class ViewTarget : std::uint8_t { None, Details, Transfer, Swap, Secrets, Rename, Delete, Receive };

// The record whose status line a view shows and its handlers set: the views of
// one flow share their record's. The list's status row, in sight under a
// dialog, shows the open view's line.
enum class StatusRecord : std::uint8_t { List, Creation, Details, Transfer, Swap, Secrets, Rename, Airdrop };

// A question whose answer cannot be undone (money sent, a secret shown, a
// wallet deleted): its answering key counts only once it has been read, and a
// key before that says "Nothing <done>: <shown> shown under a second, read it
// first". Empty for the views that ask nothing of the kind.
struct QuestionWords {
  std::string_view done;   // "deleted"
  std::string_view shown;  // "the question was"
  constexpr bool asked() const { return !done.empty(); }
};

struct WalletViewFacts {
  std::string_view name;  // the variant name diagnostics show
  InputMode input;        // how the open view takes keys
  // Text entry instead while this says one of its fields is being typed in.
  bool (*takes_text)(const WalletState&) = nullptr;
  bool secret = false;          // its keys may be secret (seed, key, password): never in a diagnostic
  void (*handle_key)(WalletsTab&, const WalletUses&, const vorn_config::KeyEvent&) = nullptr;
  void (*draw)(vorn_term::Frame&, const WalletScreen&) = nullptr;  // none: the list itself, no dialog
  // The dialog's frame: fixed, or computed from the state when `frame_for` is set.
  std::uint16_t percent = 0;
  std::uint16_t height = 0;
  std::string_view title{};
  ui::PopupKind kind{};
  ui::DialogFrame (*frame_for)(const WalletScreen&, vorn_term::Rect) = nullptr;
  // The status bar's keys, named by the user's bindings; `nav` names the arrows.
  std::string (*hints)(const vorn_config::Keybindings&, const std::string& nav) = nullptr;
  ViewTarget target = ViewTarget::None;
  StatusRecord status = StatusRecord::List;
  QuestionWords question{};
};

const WalletViewFacts& wallet_view_facts(WalletView view);
// The wallet the open view acts on, as its dialog records it; none for a view without one.
std::optional<vorn_codec::Uuid> dialog_target(const WalletState& state, const MoneyState& money);
std::optional<vorn_codec::Uuid> dialog_target(const WalletsTab& tab);
// That wallet as `wallets` lists it now; none for a view without one, or once
// it has gone from the list. Every key and every drawing of a dialog reads its
// wallet here, so what a question shows is what its answer acts on.
const vorn_wallet::Wallet* dialog_wallet(const WalletState& state, const MoneyState& money,
                                         const std::vector<vorn_wallet::Wallet>& wallets);
// Whether the open view stays open when its wallet has gone: only the seed
// already shown, the last sight of a deleted wallet's secrets.
bool outlives_its_wallet(WalletView view);
// The status line the view `view` shows, as its row names it.
StatusLine& view_status(WalletState& state, MoneyState& money, WalletView view);
const StatusLine& view_status(const WalletState& state, const MoneyState& money, WalletView view);

}  // namespace vorn::tui
