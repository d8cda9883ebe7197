// The Contacts tab: the address book and its add or edit form, deletion and
// copying; its keys, its drawing and its hints. It reaches the daemon, the
// activity log, the status line and the clipboard through what it is handed
// (TabUses); it sees nothing else of the interface.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/key_combo.hpp"
#include "config/keybindings.hpp"
#include "db/address_book_record.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "term/text_input.hpp"
#include "tui/reading_clock.hpp"
#include "tui/tab.hpp"
#include "tui/tab_shell.hpp"
#include "tui/theme.hpp"

namespace vorn::tui {

enum class ContactForm : std::uint8_t { Closed = 0, Add = 1, Edit = 2 };

struct ContactsTab : QuietOnOccasions {
  std::size_t selected = 0;  // in the shared address book
  ContactForm form = ContactForm::Closed;
  std::uint8_t focused_field = 0;  // 0 name, 1 address, 2 memo
  vorn_term::TextInput name_input;
  vorn_term::TextInput address_input;
  vorn_term::TextInput memo_input;
  std::optional<std::int64_t> editing_id;
  // The contact the open delete question names (its id and name as asked):
  // a yes deletes that one, whatever the list did since.
  struct DeleteQuestion {
    std::int64_t id = 0;
    std::string name;
  };
  std::optional<DeleteQuestion> deleting;
  QuestionClock question;  // the delete question is answered only once it could be read
  Instant (*clock)() = &Clock::now;  // what the question is timed by; tests stand in their own
  // When the address book was last read while the delete question was open:
  // another client may delete its contact, and no event says so.
  std::optional<Instant> book_read_at;
  static constexpr std::chrono::seconds kBookReadEvery{2};

  using Uses = TabUses<ContactsTab>;

  // Asks the daemon for the address book; the shared one is replaced when it answers.
  static void reload(const Uses& uses);
  // The book may have changed behind our back (an approved agent request adds contacts).
  static void on_opened(const Uses& uses) { reload(uses); }
  static void on_reconnected(const Uses& uses) { reload(uses); }
  // One pass of the UI loop: while the delete question is open, the book is
  // read again every few seconds, so that the question closes once its
  // contact has gone.
  void on_pass(const Uses& uses, Instant now) {
    if (!deleting || (book_read_at && now - *book_read_at < kBookReadEvery)) return;
    book_read_at = now;
    reload(uses);
  }
  void on_key(const vorn_config::KeyEvent& key, const Uses& uses);
  // The form takes typed text; the list does not.
  bool typing() const { return form != ContactForm::Closed; }

  InputMode input_mode() const { return typing() ? InputMode::TextEntry : InputMode::Normal; }
  bool at_root() const { return !typing() && !deleting; }

  // The address book as a table, or the add or edit form; the delete
  // question over them (read only while not `scene.covered`) is the overlay.
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene);
  void draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const;
  std::string hints(const vorn_config::Keybindings& keys, std::string_view nav) const;
  TabHelp help(const vorn_config::Keybindings& keys) const;
  void expire_status(Instant) {}
  StatusLine* copy_line() { return nullptr; }
  void on_left() {}
  void on_hidden() { question.hidden(); }

 private:
  void on_list_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void on_delete_question_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void save(const Uses& uses);
};

}  // namespace vorn::tui
