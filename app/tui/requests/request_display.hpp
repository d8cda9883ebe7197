// How a stored request reads for the human: what it would do, what came of
// it, its two detail forms (request_effects.cpp, request_display.cpp) and the
// summary its list row shows (ui_requests.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/requests/requests_reload.hpp"

namespace vorn::tui::ui {

// Free text from an agent (names, descriptions, ids) as a request's views
// show it: at most `columns` cells, cut with "…", every control inert.
inline constexpr std::size_t kNameColumns = 24;
inline constexpr std::size_t kFreeTextColumns = 64;
inline constexpr std::size_t kDescriptionColumns = 160;
inline constexpr std::size_t kDescriptionLines = 8;
std::string cut_free_text(std::string_view text, std::size_t columns);

// What a request would do, one labelled line each, from its details (none
// when the daemon listed none); its outcome once it ran; the short form of the
// former for a list row.
std::vector<std::string> request_effect_lines(const ListedRequest& request);
std::vector<std::string> request_outcome_lines(const ListedRequest& request);
std::string request_effect_summary(const ListedRequest& request);

// The two detail forms of a request.
std::string escape_json(std::string_view text);
std::string request_to_json_pretty(const ListedRequest& request);
std::string request_to_human_readable(const ListedRequest& request, const std::optional<std::string>& explorer);
// How many of the first lines of that form (`raw`: the JSON one) say what the
// request does: down to its action, or the whole details object. A key decides
// the request only while all of them are in view.
std::size_t request_fact_lines(const ListedRequest& request, bool raw);

// The summary a request row shows: what it does from its details, else from
// its action and description.
std::string request_summary(const ListedRequest& request);
std::optional<std::string> extract_quoted(std::string_view text);

}  // namespace vorn::tui::ui
