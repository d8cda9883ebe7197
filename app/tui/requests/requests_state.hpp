// The Requests tab's state: the list as last loaded, the selected request, the
// overlay open over it, and the decisions on their way.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tui/requests/requests_reload.hpp"

namespace vorn::tui {

enum class RequestsOverlay : std::uint8_t { NoOverlay = 0, Detail = 1, DeleteConfirm = 2 };

struct RequestsState {
  std::vector<ListedRequest> requests;  // newest first, as the daemon lists them
  // The selection is a request, not a row: arrivals shift the rows, never the
  // selection. `selected` is that request's row, recomputed with every list.
  std::optional<std::string> selected_id;
  std::size_t selected = 0;
  // The request whose details the last drawn frame showed (the view writes it):
  // the one approve, deny and delete act on, whatever changed since.
  std::optional<std::string> shown_id;
  std::size_t pending_count = 0;
  std::size_t scroll = 0;
  std::size_t detail_scroll = 0;
  std::size_t page_rows = 20;  // written by the view every frame
  bool follow = true;  // the newest requests stay in view; a new pending one is selected
  bool wrap = true;
  bool raw = false;
  RequestsOverlay overlay = RequestsOverlay::NoOverlay;
  RequestsReload reload;  // the list loading off the UI task
  // Requests whose approval or denial is on its way to the daemon, and which of
  // the two: their rows say so, and another key on one of them is refused.
  enum class Decision : std::uint8_t { Approving, Denying };
  std::map<std::string, Decision, std::less<>> deciding;

  // `pending_count` anew: the requests that still wait for the human, those
  // with a decision on its way left out.
  void recount_pending() {
    pending_count = 0;
    for (const auto& q : requests) {
      pending_count += q.status == vorn_db::RequestStatus::Pending && !deciding.contains(q.id) ? 1 : 0;
    }
  }
};

}  // namespace vorn::tui
