// Drawing one whole frame of the terminal interface from App. Views only read
// App, except the row count the Requests list writes back for paging.
#pragma once

#include <string>
#include <string_view>

#include "db/request_record.hpp"
#include "term/frame.hpp"
#include "term/list.hpp"
#include "term/text.hpp"
#include "tui/app.hpp"

namespace vorn::tui::ui {

inline constexpr std::uint16_t kMinWidth = 40;
inline constexpr std::uint16_t kMinHeight = 10;

void draw(vorn_term::Frame& frame, App& app);
// Where the current tab's view goes: right of the sidebar, above the status bar.
vorn_term::Rect content_area(vorn_term::Rect area, const App& app);

void draw_sidebar(vorn_term::Frame& frame, const App& app, vorn_term::Rect area);
void draw_status_bar(vorn_term::Frame& frame, const App& app, vorn_term::Rect area);
// The hint text of the status bar (without the pending notice).
std::string status_hints(const App& app);
void draw_palette(vorn_term::Frame& frame, const App& app);
void draw_global_help(vorn_term::Frame& frame, const App& app);
// Over every tab while the daemon answering serves another database: why nothing of it is shown.
void draw_other_database(vorn_term::Frame& frame, const App& app);

}  // namespace vorn::tui::ui
