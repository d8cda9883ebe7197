/*
 * Builds the HTML documents the web interface serves. page wraps a body in a head that carries the
 * shared style sheet and shared script, a sidebar built from the fixed navigation table, and a
 * main area headed by the escaped title. refusal_document builds a smaller document with the same
 * style sheet but no script and no navigation. escape_html guards text placed in element content
 * or quoted attributes, and script_string guards text placed inside a script element.
 */
#include "web/pages_shell.hpp"

#include <array>
#include <utility>

#include "json/write.hpp"

namespace vorn_web::pages {
namespace {

// Sidebar entries in display order, as label and link target. page marks an entry active only when
// its target equals active_path exactly, so "/keys/create" highlights nothing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kNavigation = {{
    {"Dashboard", "/"},
    {"Wallets", "/wallets"},
    {"Keys (SLK)", "/keys"},
    {"Requests", "/requests"},
    {"Contacts", "/address-book"},
    {"DApps", "/dapps"},
    {"Agents", "/agents"},
    {"Logs", "/logs"},
    {"Settings", "/settings"},
}};

// Icon link written verbatim into the head of both documents; its SVG is percent-encoded inside a
// data URI.
constexpr std::string_view kFavicon =
    "<link rel=\"icon\" href=\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'%3E"
    "%3Crect width='16' height='16' rx='3' fill='%231e1e2e'/%3E%3Cpath d='M3 3l5 10 5-10' stroke='%2389b4fa' "
    "stroke-width='2.2' fill='none'/%3E%3C/svg%3E\">\n";

}  // namespace

// Replaces each of the five characters that can end element text or a quoted attribute with its
// entity, and copies every other byte, so multibyte UTF-8 passes through unchanged. For example,
// a<b"c becomes a&lt;b&quot;c. Empty input gives an empty string.
std::string escape_html(std::string_view text) {
  std::string out;
  // The output is at least as long as the input, and each escape makes it grow further.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// JSON-encodes the text first, then rewrites the JSON byte by byte. Where one of the two
// three-byte sequences matches, it becomes a six-character escape, and i skips the two bytes
// already consumed.
std::string script_string(std::string_view text) {
  std::string json;
  vorn_json::append_string(json, text);
  // "<" never appears raw, so "</script>" and "<!--" cannot close or confuse the element;
  // the two JavaScript line terminators that JSON allows are escaped as well.
  std::string out;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '<') {
      out += "\\u003c";
    } else if (json.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\\u2028";
      i += 2;
    } else if (json.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += "\\u2029";
      i += 2;
    } else {
      out += json[i];
    }
  }
  return out;
}

// active_path chooses the highlighted entry. body goes in unescaped, so callers must pass markup
// that is already safe. title is escaped once and used for both the tab title and the heading.
std::string page(std::string_view title, std::string_view active_path, std::string_view body) {
  std::string nav;
  for (const auto& [label, target] : kNavigation) {
    if (!nav.empty()) nav += '\n';
    nav += "<a href=\"";
    nav += target;
    nav += target == active_path ? "\" class=\"nav-item active\">" : "\" class=\"nav-item\">";
    nav += label;
    nav += "</a>";
  }
  const std::string safe_title = escape_html(title);
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>VORN \xE2\x80\x94 " + safe_title + "</title>\n";
  // Inline, so a fresh browser asks nothing else of the server or the network.
  out += kFavicon;
  out += "<style>\n";
  out += style_sheet();
  out += "\n</style>\n<script>\n";
  out += shared_script();
  // The shared script sits in the head, before any markup from body, so it has already run when
  // any script inside body runs.
  out += "\n</script>\n</head>\n<body>\n<nav class=\"sidebar\">\n<div class=\"logo\">VORN</div>\n";
  out += nav;
  out += "\n<div class=\"conn-status\" id=\"conn-status\"><span class=\"conn-dot\"></span>...</div>\n</nav>\n";
  out += "<main class=\"content\">\n<h1>" + safe_title + "</h1>\n";
  out += body;
  out += "\n</main>\n</body>\n</html>";
  return out;
}

// A standalone document with the same style sheet but no shared script and no navigation. The
// refresh meta tag reloads it every five seconds. said is escaped and shown with white-space:
// pre-wrap, so its line breaks stay.
std::string refusal_document(std::string_view said) {
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<meta http-equiv=\"refresh\" content=\"5\">\n";
  out += "<title>VORN \xE2\x80\x94 Daemon not used</title>\n";
  out += kFavicon;
  out += "<style>\n";
  out += style_sheet();
  out += "\n</style>\n</head>\n<body>\n<main class=\"content\">\n<h1>Daemon not used</h1>\n";
  out += "<p role=\"alert\" style=\"white-space: pre-wrap\">" + escape_html(said) + "</p>\n";
  out += "</main>\n</body>\n</html>";
  return out;
}

}  // namespace vorn_web::pages
