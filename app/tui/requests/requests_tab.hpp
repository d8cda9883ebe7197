// The Requests tab: the stored agent requests as last loaded, the selected
// request, the overlay open over it and the decisions on their way; its keys,
// its loads, its drawing and its hints. It reaches the daemon, the activity
// log, the status line and the clipboard through what it is handed
// (TabUses); it sees nothing else of the interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "config/key_combo.hpp"
#include "config/keybindings.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "tui/reading_clock.hpp"
#include "tui/requests/requests_reload.hpp"
#include "tui/tab.hpp"
#include "tui/tab_shell.hpp"
#include "tui/theme.hpp"

namespace vorn::tui {

enum class RequestsOverlay : std::uint8_t { NoOverlay = 0, Detail = 1, DeleteConfirm = 2 };

struct RequestsTab : QuietOnOccasions {
  std::vector<ListedRequest> requests;  // newest first, as the daemon lists them
  // The selection is a request, not a row: arrivals shift the rows, never the
  // selection. `selected` is that request's row, recomputed with every list;
  // with nothing selected, the row the arrow keys start from.
  std::optional<std::string> selected_id;
  std::size_t selected = 0;
  // The request the selection stood on that left the list (deleted through
  // another client): nothing is selected or followed in its place until the
  // human's next key, so no other request becomes the one a key decides.
  std::optional<std::string> went;
  // The request this tab's own delete is on its way for: its leaving is no news.
  std::optional<std::string> deleting;
  // Why the selected request's facts (what it does, down to its action) were
  // not all in view on the last frame, said by a key refused on it; empty
  // while they were. Time with them out of view is not reading time.
  std::string facts_off;
  // Where the selected request's details were drawn on the last frame, and
  // whether over the whole screen (the pane and the popup could not hold its
  // facts): then as an overlay, with what a key was refused in it, since the
  // status bar is under it.
  vorn_term::Rect detail_box;
  bool whole_screen = false;
  // What the last key was refused, until the next key; the whole-screen view says it.
  std::string refusal;
  // The request whose details the last drawn frame showed (the view writes it):
  // the one approve, deny and delete act on, whatever changed since.
  std::optional<std::string> shown_id;
  // How long the request on screen has been there: a key decides it only once it could be read.
  ReadingClock<std::string> reading;
  Instant (*clock)() = &Clock::now;  // what the reading is timed by; tests stand in their own
  std::size_t scroll = 0;
  std::size_t detail_scroll = 0;
  std::size_t page_rows = 20;  // written by the view every frame
  // The newest requests stay in view, and the newest waiting one is selected
  // once nothing is left to decide on screen (see follow_newest).
  bool follow = true;
  // The request FOLLOW put in the place of another one shown, until it has
  // been read: a key refused on it says that it took that place.
  std::optional<std::string> took_place;
  bool wrap = true;
  bool raw = false;
  RequestsOverlay overlay = RequestsOverlay::NoOverlay;
  // The request the delete question was opened for: the question names it and
  // acts on it alone.
  std::optional<std::string> delete_target;
  QuestionClock delete_question;  // the delete question is answered only once it could be read
  RequestsReload reload;  // the list loading off the UI task
  // Requests whose approval or denial is on its way to the daemon, which of
  // the two, and whether it has gone out yet (until then it is queued): their
  // rows say so, and another key on one of them is refused.
  enum class Decision : std::uint8_t { Approving, Denying };
  struct OnWay {
    Decision decision = Decision::Approving;
    bool sent = false;
  };
  std::map<std::string, OnWay, std::less<>> deciding;

  using Uses = TabUses<RequestsTab>;

  // Loads the list on the UI task (after a decision, on opening the tab); a
  // load running off it is dropped as older.
  void refresh(const Uses& uses);
  // Loads the list with its parsing off the UI task (the daemon's events ask
  // for it), unless such a load is out already.
  void start_reload(const Uses& uses);
  bool reloading() const { return reload.running; }
  bool loading() const { return reloading(); }
  // On opening the tab and once the daemon is back, the list is loaded on the
  // UI task; after events saying requests changed, off it.
  void on_reconnected(const Uses& uses) { refresh(uses); }
  void on_opened(const Uses& uses) { refresh(uses); }
  void on_changes(const DaemonChanges& changed, const Uses& uses) {
    if (changed.requests) start_reload(uses);
  }
  void apply_load(RequestsLoad load, const Uses& uses);
  // Moves the selection to row `index` (clamped) and remembers its request.
  void select_row(std::size_t index);
  // The human moves the selection to row `index`: following stops.
  void choose_row(std::size_t index);
  // The request the open delete question asks about, when it is still listed.
  const ListedRequest* delete_question_request() const;
  // The selected request, none while nothing is selected.
  const ListedRequest* selection() const { return listed(selected_id); }
  // Both say the outcome on the UI task once the daemon has replied.
  void approve(const std::string& id, const Uses& uses);
  void deny(const std::string& id, const Uses& uses);
  void on_key(const vorn_config::KeyEvent& key, const Uses& uses);
  InputMode input_mode() const { return InputMode::Normal; }
  bool at_root() const { return overlay == RequestsOverlay::NoOverlay; }
  void expire_status(Instant) {}
  StatusLine* copy_line() { return nullptr; }
  void on_left() {}
  // Only a frame that shows a request lets the request keys act on it.
  void on_hidden() {
    shown_id.reset();
    reading.hidden();
    delete_question.hidden();
  }

  // The shared pending count anew: the requests that still wait for the
  // human, those with a decision on its way left out.
  void recount_pending(TabShell& shell) const {
    std::size_t pending = 0;
    for (const auto& q : requests) {
      pending += q.status == vorn_db::RequestStatus::Pending && !deciding.contains(q.id) ? 1 : 0;
    }
    shell.set_pending_requests(pending);
  }

  // The list window over the selected request's details; remembers the rows
  // a page holds and the request shown.
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene);
  // The open overlay (the detail popup or the delete question) over the whole frame.
  void draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const;
  std::string hints(const vorn_config::Keybindings& keys, std::string_view nav) const;
  TabHelp help(const vorn_config::Keybindings& keys) const;

 private:
  // Swaps in a loaded list and places the selection on it.
  void take_list(RequestsLoad load, const Uses& uses);
  // The request the selection, the detail popup or the delete question stood
  // on left the list: the popup or question closes, nothing takes its place,
  // and the human is told (unless this tab deleted it).
  void drop_gone(const Uses& uses);
  // The listed request of that id, if any.
  const ListedRequest* listed(const std::optional<std::string>& id) const;
  // Following, the newest waiting request is selected, but only where no
  // request waits for the human's decision on screen (none shown, or the one
  // shown was decided or went) and no question or popup is open: an arrival
  // never takes the place of a request the human may be deciding, so a steady
  // stream of arrivals cannot keep every key refused. While the tab is not
  // drawn, the newest waiting one stays selected.
  void follow_newest();
  // The selection's row recomputed from its request on the current list.
  void place_selection();
  // Closes the detail popup or the delete question; what arrived under it is followed now.
  void close_overlay();
  void on_list_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_detail_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_delete_confirm_key(const vorn_config::KeyEvent& key, const Uses& uses);
  // Tells the daemon the decision on request `id` unless one is on its way already.
  void send_decision(const std::string& id, Decision decision, const Uses& uses);
  // The request whose details the last frame showed, when it is still listed.
  const ListedRequest* shown_request() const;
  // Approves or denies the request on screen, never another one, once it has been read.
  void decide_shown(bool approve, const Uses& uses);
  // Whether the request on screen has been there long enough for `verb`
  // ("approved") to act on it; if not, says that nothing was.
  bool read_long_enough(const ListedRequest& shown, std::string_view verb, const Uses& uses);
  // Says what a key was refused, on the status bar and where the whole-screen view shows it.
  void refuse(std::string said, const Uses& uses);
  // Opens the delete question for the request on screen.
  void open_delete_question(const Uses& uses);
  // Copies the selected request's explorer link; true when it had a signature.
  bool copy_explorer_link(const Uses& uses) const;
};

}  // namespace vorn::tui
