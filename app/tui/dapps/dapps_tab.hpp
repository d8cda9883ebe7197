// The DApps tab: pairing with a DApp through the daemon's WalletConnect side,
// deciding on its session proposals, and the settled sessions; its keys, what
// the daemon reports of them, its drawing and its hints. It reaches the
// daemon, the activity log, the status line, the clipboard and the wallets
// list through what it is handed (TabUses); it sees nothing else of the
// interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/uuid.hpp"
#include "config/key_combo.hpp"
#include "config/keybindings.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"
#include "proto/daemon_messages.hpp"
#include "proto/response_records.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "term/text_input.hpp"
#include "tui/clock.hpp"
#include "tui/dapps/dapps_state.hpp"
#include "tui/reading_clock.hpp"
#include "tui/tab.hpp"
#include "tui/tab_shell.hpp"
#include "tui/theme.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

struct DappsTab : QuietOnOccasions {
  DappsView view = DappsView::List;
  vorn_term::TextInput uri_input;
  std::vector<PairingInfo> pairings;  // oldest first
  std::vector<PendingWcProposal> proposals;
  std::vector<zere_zover::WcSessionData> sessions;
  std::optional<std::string> status_message;
  std::string last_error;  // why the last WalletConnect action was refused
  std::optional<std::string> disconnect_topic;
  std::vector<RefusedWcRequest> refused;  // newest first, at most kMostRefusedShown
  std::size_t selected = 0;  // over pairings, then proposals, then sessions
  // What the open view was opened for: its keys act on exactly that (the row
  // it came from may have moved or gone since), or say that it is gone.
  std::optional<WcItemKey> opened;
  std::optional<vorn_codec::Uuid> chosen_wallet;  // the wallet chooser's highlighted wallet
  // The DApp whose approval was sent and when (Unix seconds), until its
  // session settles: "Approved: connecting to ..." does not stay for ever.
  struct AwaitingSettle {
    std::string pairing_topic;
    std::string name;
    std::uint64_t since = 0;
  };
  std::optional<AwaitingSettle> awaiting_settle;
  std::size_t detail_scroll = 0;
  static constexpr std::size_t kMostRefusedShown = 50;
  // How long the proposal on screen has been there with its facts in view
  // (its DApp's name and URL; in the wallet chooser, the wallet it would
  // get): it is approved or rejected only once it could be read, whatever
  // moved it under the selection.
  ReadingClock<ShownProposal> reading;
  // Why the proposal on screen was not whole on the last frame, said by a key
  // refused on it; empty while it was.
  std::string facts_off;
  // What the last key on the open detail or wallet chooser was refused, said
  // inside it (it may cover the whole screen); empty after any other key.
  std::string refusal;
  // The DApp the open detail or wallet chooser is for, to say that it went.
  std::string opened_name;
  // Where the open proposal's popup is drawn: over the tab, or over the whole
  // screen where the tab cannot hold its facts (then as an overlay).
  vorn_term::Rect popup_room;
  bool popup_whole_screen = false;
  // The open disconnect question: answered only once it could be read.
  QuestionClock disconnect_question;
  Instant (*clock)() = &Clock::now;  // what the reading is timed by; tests stand in their own

  using Uses = TabUses<DappsTab>;

  // Asks the daemon for the settled sessions; the list is replaced when it answers.
  static void reload_sessions(const Uses& uses);
  // What the daemon's WalletConnect side reports (a wc_session_event's data).
  void on_event(const vorn_json::Value& data, const Uses& uses);
  void on_event(const zere_zover::DaemonEvent& event, const Uses& uses) {
    if (event.event == zere_zover::DaemonEventType::WcSessionEvent) on_event(event.data, uses);
  }
  void on_key(const vorn_config::KeyEvent& key, const Uses& uses);
  // Opens the pairing form with an empty URI.
  void open_pairing();
  // The pairing form takes typed text; the other views do not.
  bool typing() const { return view == DappsView::Pair; }
  InputMode input_mode() const { return typing() ? InputMode::TextEntry : InputMode::Normal; }
  bool at_root() const { return view == DappsView::List; }
  void expire_status(Instant) {}
  StatusLine* copy_line() { return nullptr; }
  void on_left() {}
  void on_hidden() {
    reading.hidden();
    disconnect_question.hidden();
  }

  std::size_t total() const { return pairings.size() + proposals.size() + sessions.size(); }
  std::optional<WcSelection> selected_item() const;
  std::optional<WcItemKey> key_of(const WcSelection& item) const;
  // The item `key` names, if it is still listed.
  std::optional<WcSelection> find(const WcItemKey& key) const;
  const PairingInfo* opened_pairing() const;
  const PendingWcProposal* opened_proposal() const;
  const zere_zover::WcSessionData* opened_session() const;
  // The proposal on screen: the selected row of the list, or the one the
  // open detail or wallet chooser is for, while it is listed.
  std::optional<std::uint64_t> shown_proposal() const;
  // That proposal as it is shown: with the chooser's wallet while the chooser is open.
  std::optional<ShownProposal> shown() const;
  // The open detail or wallet chooser whose proposal, or whose chosen wallet,
  // is no longer there closes and says so.
  void close_gone(const std::vector<vorn_wallet::Wallet>& wallets);
  void clamp_selection();
  // Runs `change` on the lists; the selection stays on the item it was on
  // while that is listed, else on the row that took its place.
  template <class F>
  void keeping_selection(F&& change) {
    const auto item = selected_item();
    const auto key = item ? key_of(*item) : std::nullopt;
    change();
    if (key) {
      if (const auto found = find(*key)) {
        selected = row_of(*found);
        return;
      }
    }
    clamp_selection();
  }
  std::size_t row_of(const WcSelection& item) const;
  // Pairings still connecting after 120 s fail; failed ones go at 301 s.
  // Returns how many were marked or removed; the selection stays in the list.
  std::size_t expire_pairings(std::optional<std::uint64_t> now);

  // The list with the status message on its bottom border, and the open view's
  // popup; the wallet picker lists `wallets`. Remembers the proposal shown
  // (none while `covered`: a popup lies over the tab).
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const Theme& theme,
            const std::vector<vorn_wallet::Wallet>& wallets, bool covered);
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene) {
    draw(frame, area, scene.theme, scene.shared.wallets, scene.covered);
  }
  // The open proposal's popup where it takes the whole screen.
  void draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const;
  // The status bar's hints for the open view (`nav`: the navigation keys as shown).
  std::string hints(const vorn_config::Keybindings& keys, std::string_view nav) const;
  TabHelp help(const vorn_config::Keybindings& keys) const;

 private:
  using Sent = std::function<void(DappsTab&, const Uses&, bool)>;
  // Sends one WalletConnect action to the daemon; a refusal becomes the warning
  // "WC: {error}". `then` learns on the UI task whether the daemon took it.
  static void send_command(const Uses& uses, zere_zover::DaemonAction action, Sent then);
  void on_list_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_pair_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_pairing_detail_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_proposal_detail_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_wallet_selection_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_session_detail_key(const vorn_config::KeyEvent& key, const Uses& uses);
  // Opens the question whether to end the session of `topic`.
  void ask_disconnect(const std::string& topic);
  void on_disconnect_confirm_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void remove_pairing(const std::string& topic, const Uses& uses);
  void reject_proposal(std::uint64_t id, const Uses& uses);
  // Whether proposal `id` has been on screen long enough for `verb`
  // ("approved") to act on it; if not, says that nothing was.
  bool read_long_enough(const ShownProposal& item, std::string_view verb, const Uses& uses);
  void open_view(DappsView view, const WcSelection& item);
};

}  // namespace vorn::tui
