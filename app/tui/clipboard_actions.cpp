// Copy and paste as every tab uses them: the outcome is said on the tab where
// it was made (the status line of the Keys tab or of the Wallets tab's open
// view, else the status bar), and goes to the activity log, a secret only as
// "(hidden)".
#include "tui/app.hpp"
#include "tui/clipboard.hpp"

namespace vorn::tui {
namespace {

constexpr std::size_t kPreviewBytes = 20;
constexpr std::string_view kHidden = "(hidden)";

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

Notice::Kind notice_kind(StatusKind kind) {
  switch (kind) {
    case StatusKind::Success: return Notice::Kind::Info;
    case StatusKind::Warning: return Notice::Kind::Warning;
    case StatusKind::Error: return Notice::Kind::Error;
  }
  return Notice::Kind::Error;
}

void report(App& app, StatusKind kind, std::string message) {
  StatusLine* line = nullptr;
  visit_tab(app.current_tab, [&app, &line]<class Row>(Row) { line = (app.*Row::member).copy_line(); });
  if (line) {
    line->set(kind, std::move(message));
  } else {
    app.say(std::move(message), notice_kind(kind));
  }
}

}  // namespace

std::string copy_preview(std::string_view text) {
  if (text.size() <= kPreviewBytes) return std::string(text);
  std::size_t end = kPreviewBytes;
  while (end > 0 && continuation_byte(text[end])) --end;
  return std::string(text.substr(0, end)) + "...";
}

bool AppShell::copy(std::string_view text, CopyPreview preview) {
  if (!app_.clipboard || !app_.clipboard->set_text) {
    report(app_, StatusKind::Error, "Clipboard not available");
    return false;
  }
  auto done = app_.clipboard->set_text(text);
  if (!done) {
    report(app_, StatusKind::Error, "Copy failed: " + done.error());
    app_.log_error("Clipboard copy failed: " + done.error());
    return false;
  }
  const std::string shown = preview == CopyPreview::Hidden ? std::string(kHidden) : copy_preview(text);
  // A success is shown as one, whatever kind the line had before.
  report(app_, StatusKind::Success, "Copied: " + shown);
  app_.log_info("Copied to clipboard: " + shown);
  return true;
}

std::optional<std::string> AppShell::paste() {
  if (!app_.clipboard || !app_.clipboard->get_text) {
    report(app_, StatusKind::Error, "Clipboard not available");
    return std::nullopt;
  }
  auto text = app_.clipboard->get_text();
  if (!text) {
    report(app_, StatusKind::Error, "Paste failed: " + text.error());
    app_.log_error("Clipboard paste failed: " + text.error());
    return std::nullopt;
  }
  return std::move(*text);
}

bool AppShell::copy_silently(std::string_view text) {
  if (!app_.clipboard || !app_.clipboard->set_text) return false;
  return app_.clipboard->set_text(text).has_value();
}

}  // namespace vorn::tui
