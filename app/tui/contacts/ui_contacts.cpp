// The Contacts view: the address book as a table, or the add/edit form.
#include "term/block.hpp"
#include "term/layout.hpp"
#include "term/paragraph.hpp"
#include "term/table.hpp"
#include "tui/common.hpp"
#include "tui/contacts/contacts_tab.hpp"
#include "tui/question.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

// Draws the open form if there is one, else the table; the rows come from the shared book passed
// in, not from the tab.
void draw_contacts(Frame& frame, const ContactsTab& a, const std::vector<vorn_db::AddressBookRow>& contacts,
                   const Theme& t, Rect area) {
  const Style body = Style().foreground(t.text).background(t.base);
  const Style key = Style().foreground(t.green);
  const Style hint = Style().foreground(t.overlay0).background(t.base);
  if (a.form != ContactForm::Closed) {
    Block block = Block::bordered()
                      .with_title(Line(a.form == ContactForm::Add ? " New Contact " : " Edit Contact "))
                      .with_style(body);
    frame.render_widget(block, area);
    // Three 3-row input boxes, two rows for the key hints, and the rest left empty.
    auto parts = split_vertical(block.inner(area), {Constraint::length(3), Constraint::length(3), Constraint::length(3),
                                                    Constraint::length(2), Constraint::min(0)});
    render_text_input(frame, parts[0], a.name_input, "Name", a.focused_field == 0, t);
    render_text_input(frame, parts[1], a.address_input, "Address", a.focused_field == 1, t);
    render_text_input(frame, parts[2], a.memo_input, "Memo (optional)", a.focused_field == 2, t);
    // Broken between keys over the two rows, so a narrow form cuts none.
    std::vector<Line> lines;
    for (const auto& row : key_hint_rows("[Tab/Up/Down] Switch field  [Enter] Save  [Esc] Cancel", parts[3].width)) {
      // key_hint_line colours each bracketed key green; the rest takes the paragraph's hint style.
      lines.push_back(key_hint_line(row, key, Style()));
    }
    Paragraph hints{Text(std::move(lines))};
    hints.aligned(Alignment::Center).with_style(hint);
    frame.render_widget(hints, parts[3]);
    return;
  }
  Block block = Block::bordered().with_title(Line(" Contacts ")).with_style(body);
  frame.render_widget(block, area);
  Rect inner = block.inner(area);
  if (contacts.empty()) {
    Paragraph empty(Text(Line("No contacts saved. Press [n] to add one.")));
    empty.aligned(Alignment::Center).with_style(Style().foreground(t.overlay0).background(t.base));
    frame.render_widget(empty, inner);
    return;
  }
  // The key hints keep the last row; the table takes the rest.
  const bool hint_room = inner.height > 1;
  const Rect hint_row{inner.x, static_cast<std::uint16_t>(inner.y + inner.height - 1), inner.width, 1};
  if (hint_room) inner.height = static_cast<std::uint16_t>(inner.height - 1);
  Table table({}, {Constraint::percentage(25), Constraint::percentage(35), Constraint::percentage(15),
                   Constraint::percentage(25)});
  // An address is shortened in its middle to its column, never cut at its end.
  const std::size_t address_width = table.column_spans(inner.width)[1].second;
  std::vector<Row> rows;
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    const auto& c = contacts[i];
    // Only the selected row is highlighted and bold; the others take the body colours.
    Style style = i == a.selected ? Style().foreground(t.selection_fg).background(t.selection_bg).add(kBold)
                                  : Style().foreground(t.text).background(t.base);
    rows.emplace_back(std::vector<Line>{Line(c.name), Line(shorten_middle(c.address, address_width)), Line(c.network),
                                        Line(c.memo.value_or(""))},
                      style);
  }
  table.rows = std::move(rows);
  table.with_header(Row(std::vector<Line>{Line("Name"), Line("Address"), Line("Network"), Line("Memo")},
                        Style().foreground(t.sapphire).background(t.base).add(kBold)))
      .with_style(body);
  // Scrolled so the selected contact, the one the keys act on, is drawn.
  vorn_term::TableState state{.offset = 0, .selected = a.selected};
  frame.render_stateful_widget(table, inner, state);
  if (!hint_room) return;
  Paragraph hints{Text(key_hint_line("[n] New  [Enter] Edit  [d] Delete  [c] Copy addr", key, Style()))};
  hints.with_style(hint);
  frame.render_widget(hints, hint_row);
}

}  // namespace

}  // namespace vorn::tui::ui

namespace vorn::tui {

void ContactsTab::draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene) {
  // The question clock is told each frame whether the delete question is shown and whether it is
  // covered, timed by clock(); on_delete_question_key consults it before a yes counts.
  question.drawn(deleting.has_value(), scene.covered, clock());
  ui::draw_contacts(frame, *this, scene.shared.contacts, scene.theme, area);
}

void ContactsTab::draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const {
  if (!deleting) return;
  // The question names the contact as it was when the question was asked, taken from deleting
  // rather than from the current list.
  ui::draw_question(frame, scene.theme, scene.config.keybindings,
                    {" Delete Contact ", "Delete contact \"" + deleting->name + "\"?", "This action cannot be undone."},
                    question.refusal());
}

}  // namespace vorn::tui
