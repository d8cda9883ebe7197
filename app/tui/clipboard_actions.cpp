// Copy and paste as every tab uses them: the outcome goes to the status line of
// the Keys tab when it is the one shown, else to the Wallets tab's, and to the
// activity log, a secret only as "(hidden)".
#include "tui/app.hpp"
#include "tui/clipboard.hpp"

namespace vorn::tui {
namespace {

constexpr std::size_t kPreviewBytes = 20;
constexpr std::string_view kHidden = "(hidden)";

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void report(App& app, StatusKind kind, std::string message) {
  if (app.current_tab == Tab::Keys) {
    app.keys_tab.status.set(kind, std::move(message));
  } else {
    app.wallets_tab.state.status.set(kind, std::move(message));
  }
}

}  // namespace

std::string copy_preview(std::string_view text) {
  if (text.size() <= kPreviewBytes) return std::string(text);
  std::size_t end = kPreviewBytes;
  while (end > 0 && continuation_byte(text[end])) --end;
  return std::string(text.substr(0, end)) + "...";
}

bool App::copy_to_clipboard(std::string_view text, CopyPreview preview) {
  if (!clipboard || !clipboard->set_text) {
    report(*this, StatusKind::Error, "Clipboard not available");
    return false;
  }
  auto done = clipboard->set_text(text);
  if (!done) {
    report(*this, StatusKind::Error, "Copy failed: " + done.error());
    log_error("Clipboard copy failed: " + done.error());
    return false;
  }
  const std::string shown = preview == CopyPreview::Hidden ? std::string(kHidden) : copy_preview(text);
  // A success is shown as one, whatever kind the line had before.
  report(*this, StatusKind::Success, "Copied: " + shown);
  log_info("Copied to clipboard: " + shown);
  return true;
}

std::optional<std::string> App::paste_from_clipboard() {
  if (!clipboard || !clipboard->get_text) {
    report(*this, StatusKind::Error, "Clipboard not available");
    return std::nullopt;
  }
  auto text = clipboard->get_text();
  if (!text) {
    report(*this, StatusKind::Error, "Paste failed: " + text.error());
    log_error("Clipboard paste failed: " + text.error());
    return std::nullopt;
  }
  return std::move(*text);
}

}  // namespace vorn::tui
