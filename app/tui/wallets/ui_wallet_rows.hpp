// Rows the wallet dialogs are built from: one centred or left-aligned line,
// the red status line, the boxed field and the masked password box.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "term/frame.hpp"
#include "term/paragraph.hpp"
#include "tui/theme.hpp"
#include "wallet/secret_buffer.hpp"

namespace vorn::tui::ui {

struct RowStyle {
  Color fg;
  bool bold = false;
  vorn_term::Alignment align = vorn_term::Alignment::Center;
};

// One unwrapped line, `fg` on `base`.
void draw_line(vorn_term::Frame& frame, vorn_term::Rect area, std::string text, RowStyle style, const Theme& theme);
// The status text in red, centred; nothing without one.
void draw_status_row(vorn_term::Frame& frame, vorn_term::Rect area, const std::optional<std::string>& status,
                     const Theme& theme);
// Key hints in `overlay0`, centred, packed over the area's rows and broken
// only between keys (see key_hint_rows): a narrow dialog shows every key whole.
void draw_key_hints(vorn_term::Frame& frame, vorn_term::Rect area, std::string_view hints, const Theme& theme);
// A bordered box titled " title " (border `border`, block `text` on `base`)
// holding one unwrapped line `content` in `fg` on `base`.
void draw_field_box(vorn_term::Frame& frame, vorn_term::Rect area, std::string_view title, std::string content,
                    Color border, Color fg, const Theme& theme, vorn_term::Alignment align = vorn_term::Alignment::Left);
// "> ", one "*" per byte of the secret and "▌", yellow on base, in a box titled
// with the label; the secret itself is never drawn.
void draw_password_box(vorn_term::Frame& frame, vorn_term::Rect area, const vorn_wallet::SecretString& secret,
                       std::string_view label, const Theme& theme);

// One row of a dialog that must keep what it asks in view at every size: it
// takes `rows` lines where all fit, and at least `least` where they do not.
// Where even that does not fit, rows go from the highest `rank` (the least
// needed) up; rank 0 stays longest.
struct RankedRow {
  std::uint16_t rows;
  std::uint16_t least = 1;
  std::uint8_t rank = 0;
};
// The rows' areas in `area`, top to bottom in their order; a row that found no
// room has an empty area.
std::vector<vorn_term::Rect> ranked_rows(vorn_term::Rect area, std::span<const RankedRow> rows);

// The rows of a password prompt, top to bottom.
struct PasswordPromptRows {
  vorn_term::Rect prompt;
  vorn_term::Rect box;
  vorn_term::Rect status;
  vorn_term::Rect hint;
};
// The prompt line, the masked box titled "Password", the status in red and the
// key hint: the shape every unlock step of the wallet dialogs shares.
void draw_password_prompt(vorn_term::Frame& frame, const PasswordPromptRows& rows, std::string prompt,
                          const vorn_wallet::SecretString& password, const std::optional<std::string>& status,
                          std::string hint, const Theme& theme);

}  // namespace vorn::tui::ui
