// Drawing the Keys tab: the key list, one key's details with its usage, the
// delete question and the creation wizard. Views only read the tab and the
// facts it is shown.
#pragma once

#include <cstdint>
#include <string>

#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "tui/keys/keys_tab.hpp"

namespace vorn::tui::ui::slk {

// The whole tab into `area`, by the tab's current screen.
void draw(vorn_term::Frame& frame, const KeysTab& tab, const KeysFacts& facts, vorn_term::Rect area);
void draw_details(vorn_term::Frame& frame, const KeysTab& tab, const KeysFacts& facts, vorn_term::Rect area);
void draw_create(vorn_term::Frame& frame, const KeysTab& tab, const KeysFacts& facts, vorn_term::Rect area);
// The open delete or revoke question, over the whole frame.
void draw_key_question(vorn_term::Frame& frame, const KeysTab& tab, const KeysFacts& facts);

// The middle part of `area`: percent_y of its height, then percent_x of that width.
vorn_term::Rect centered_rect(std::uint16_t percent_x, std::uint16_t percent_y, vorn_term::Rect area);

// "59 seconds", "1 minutes", "4 hours", "1 hours 1 minutes", "1 days 1 hours":
// always plural, leftover seconds dropped.
std::string format_duration(std::int64_t secs);

}  // namespace vorn::tui::ui::slk
