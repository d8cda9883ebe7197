// The document every page shares: head with style sheet and shared script,
// sidebar navigation, and the main area with the page's title and body.
#pragma once

#include <string>
#include <string_view>

namespace vorn_web::pages {

// The complete HTML document around `body`; `active_path` picks the highlighted item.
std::string page(std::string_view title, std::string_view active_path, std::string_view body);

// The document shown instead of every page beside a daemon this interface
// does not use: `said` (its lines kept) and nothing else, read again every few seconds.
std::string refusal_document(std::string_view said);

// Text made safe for HTML element content and quoted attribute values.
std::string escape_html(std::string_view text);
// A JavaScript string literal (JSON form) that cannot end the surrounding script element.
std::string script_string(std::string_view text);

std::string_view style_sheet();
std::string_view shared_script();

}  // namespace vorn_web::pages
