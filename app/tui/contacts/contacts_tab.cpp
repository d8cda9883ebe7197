// The Contacts tab's keys: the address book, its add and edit form, deletion
// and copying, each told to the daemon; and the tab's hints.
#include "tui/contacts/contacts_tab.hpp"

#include <algorithm>
#include <utility>

#include "config/text.hpp"
#include "tui/question.hpp"
#include "tui/reply_records.hpp"
#include "tui/text.hpp"
#include "wallet/solana_tx.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;

// Any focused_field above 1 falls to the memo, so this always returns one of the three inputs.
vorn_term::TextInput& focused_input(ContactsTab& a) {
  switch (a.focused_field) {
    case 0: return a.name_input;
    case 1: return a.address_input;
    default: return a.memo_input;
  }
}

}  // namespace

// The reply comes later through the callback, which is given the tab and the uses as arguments
// rather than capturing them.
void ContactsTab::reload(const Uses& uses) {
  uses.request(zere_zover::DaemonAction{zere_zover::DaemonAction::AddressBookList{}}, [](ContactsTab& a, const Uses& now,
                                                                                         DaemonReply reply) {
    // When the reply cannot be read, the shared book and the selection stay as they were.
    auto rows = read_reply(reply, read_contacts_reply);
    if (!rows) {
      now.shell.log_system_error(LogAction::Load, "Failed to load address book: " + rows.error());
      return;
    }
    now.shell.set_contacts(std::move(*rows));
    // This is read back after set_contacts, so the check below sees the new list.
    const auto& contacts = now.shell.contacts();
    // The open question stands for its own contact alone: once that has gone, it closes and says so.
    if (a.deleting && std::none_of(contacts.begin(), contacts.end(),
                                   [id = a.deleting->id](const auto& c) { return c.id == id; })) {
      const std::string said = "Contact \"" + a.deleting->name + "\" was deleted elsewhere; nothing done";
      a.deleting.reset();
      now.shell.log_warn(said);
      now.shell.say(said, Notice::Kind::Warning);
    }
    // Clamps the selection to the new list: with 5 contacts and selected 4, a reload that returns
    // 3 leaves selected at 2. An empty list gives 0, which on_list_key treats as no selection
    // because 0 < 0 is false.
    if (contacts.empty()) {
      a.selected = 0;
    } else if (a.selected >= contacts.size()) {
      a.selected = contacts.size() - 1;
    }
  });
}

void ContactsTab::on_key(const KeyEvent& key, const Uses& uses) {
  auto& a = *this;
  // The order matters: an open delete question takes every key, then the list takes them while the
  // form is closed, and only then the form.
  if (a.deleting) {
    on_delete_question_key(key, uses);
    return;
  }
  if (a.form == ContactForm::Closed) {
    on_list_key(key, uses);
    return;
  }
  if (!vorn_config::KeyCombo::from_event(key)) return;
  if (key.code == KeyCode::Tab || key.code == KeyCode::Down) {
    // Up adds 2 mod 3, which steps back one field without going below zero: from 0 it gives 2
    // (memo), and from 2 it gives 1.
    a.focused_field = static_cast<std::uint8_t>((a.focused_field + 1) % 3);
  } else if (key.code == KeyCode::Up) {
    a.focused_field = static_cast<std::uint8_t>((a.focused_field + 2) % 3);
  } else if (key.code == KeyCode::Escape) {
    // The inputs are not cleared here; the next Add resets them and the next Edit refills them.
    a.form = ContactForm::Closed;
  } else if (key.code == KeyCode::Enter) {
    save(uses);
  } else if (key.code == KeyCode::Char && key.ctrl && (key.ch == U'v' || key.ch == U'V')) {
    // When nothing is pasted, nothing happens; text that does not decode into code points inserts
    // nothing. Otherwise each code point is inserted in turn into the focused input.
    auto text = uses.shell.paste();
    if (!text) return;
    for (char32_t c : vorn_config::code_points(*text).value_or(std::vector<char32_t>{})) focused_input(a).insert(c);
  } else {
    focused_input(a).handle_key(key);
  }
}

void ContactsTab::on_list_key(const KeyEvent& key, const Uses& uses) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& a = *this;
  const auto& keys = uses.shell.keys();
  const auto& contacts = uses.shell.contacts();
  // Moving and acting are separate chains, so any action below uses the selection as it stands
  // after a move.
  if (is_char(key, U'j') || key.code == KeyCode::Down) {
    if (a.selected + 1 < contacts.size()) ++a.selected;
  } else if (is_char(key, U'k') || key.code == KeyCode::Up) {
    if (a.selected > 0) --a.selected;
  }
  const bool has_selection = a.selected < contacts.size();
  // Add starts blank and clears editing_id, so save sends an add rather than an update.
  if (keys.wallet_create.matches(key)) {
    a.form = ContactForm::Add;
    a.name_input.reset();
    a.address_input.reset();
    a.memo_input.reset();
    a.focused_field = 0;
    a.editing_id.reset();
  } else if (key.code == KeyCode::Enter && has_selection) {
    const auto& c = contacts[a.selected];
    a.form = ContactForm::Edit;
    a.name_input = vorn_term::TextInput(c.name);
    a.address_input = vorn_term::TextInput(c.address);
    a.memo_input = vorn_term::TextInput(c.memo.value_or(""));
    a.focused_field = 0;
    // Whether editing_id is set is what makes save send an update for this id.
    a.editing_id = c.id;
  } else if (keys.wallet_delete.matches(key) && has_selection) {
    // The id and name are copied here, so the question keeps naming this contact even if a reload
    // changes the shared list.
    a.deleting = DeleteQuestion{contacts[a.selected].id, contacts[a.selected].name};
    a.question.opened();
    // Clearing book_read_at makes on_pass reload the book on the next pass, and then every
    // kBookReadEvery while the question stays open.
    a.book_read_at.reset();
  } else if (keys.clipboard_copy.matches(key) && has_selection) {
    const std::string address = contacts[a.selected].address;
    if (uses.shell.copy_silently(address)) uses.shell.log("Copied address to clipboard: " + address);
  }
}

void ContactsTab::on_delete_question_key(const KeyEvent& key, const Uses& uses) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  const auto& keys = uses.shell.keys();
  // No is checked before yes, so a key that answers both cancels.
  if (answers_no(key, keys)) {
    deleting.reset();
    return;
  }
  if (!answers_yes(key, keys)) return;
  // The question stays open: a key that came too soon deletes nothing.
  if (!answer_once_read(question, clock(), "deleted")) {
    return;
  }
  // exchange takes the question and closes it in one step, so a second yes before the reply finds
  // no question.
  const DeleteQuestion asked = *std::exchange(deleting, std::nullopt);
  uses.request(zere_zover::DaemonAction{zere_zover::DaemonAction::AddressBookDelete{asked.id}},
               [name = asked.name](ContactsTab&, const Uses& now, DaemonReply reply) {
                 if (!reply) {
                   now.shell.log_system_error(LogAction::Delete,
                                              "Failed to delete contact: " + reply.error().to_string());
                   return;
                 }
                 now.shell.log_info("Contact '" + name + "' deleted");
                 // Reloading after the delete refreshes the list and clamps the selection to its
                 // new length.
                 reload(now);
               });
}

void ContactsTab::save(const Uses& uses) {
  auto& a = *this;
  // The trimmed values are what is checked and saved; a memo of only blanks becomes no memo.
  const std::string name(vorn_config::trim_white_space(a.name_input.value()));
  const std::string address(vorn_config::trim_white_space(a.address_input.value()));
  const std::string memo_text(vorn_config::trim_white_space(a.memo_input.value()));
  const std::optional<std::string> memo = memo_text.empty() ? std::nullopt : std::optional(memo_text);
  // Every refusal is said where the human looks (the status bar) as well as
  // logged; the form stays open with what was typed.
  const auto refuse = [&uses](const std::string& why) {
    uses.shell.log_warn(why);
    uses.shell.say(why, Notice::Kind::Warning);
  };
  if (name.empty() || address.empty()) return refuse("Name and address are required");
  // The cheap length check runs first: a 31- or 45-character address is refused here, before
  // parse_pubkey, which then refuses 32 to 44 characters that do not decode to a key.
  if (address.size() < 32 || address.size() > 44) {
    return refuse("Address must be 32-44 characters (Solana base58 format)");
  }
  if (auto key = vorn_wallet::parse_pubkey(address); !key) {
    return refuse("Invalid address: not a Solana public key (" + key.error() + ")");
  }
  const bool editing = a.editing_id.has_value();
  zere_zover::DaemonAction action;
  if (editing) {
    // The network is always "solana".
    action.kind = zere_zover::DaemonAction::AddressBookUpdate{*a.editing_id, name, address, "solana", memo};
  } else {
    action.kind = zere_zover::DaemonAction::AddressBookAdd{name, address, "solana", memo};
  }
  // form and editing_id are captured as they were at save time; if the user has meanwhile opened a
  // different contact's form, the check below leaves that form open.
  uses.request(std::move(action), [editing, name, form = a.form, editing_id = a.editing_id](
                                      ContactsTab& book, const Uses& now, DaemonReply reply) {
    if (!reply) {
      const std::string why =
          std::string(editing ? "Failed to update contact: " : "Failed to add contact: ") + reply.error().to_string();
      now.shell.log_system_error(LogAction::Store, why);
      now.shell.say(why, Notice::Kind::Error);
      return;
    }
    now.shell.log("Contact '" + name + "' " + (editing ? "updated" : "added"));
    // The form closes only while it is still the one that was saved.
    if (book.form == form && book.editing_id == editing_id) book.form = ContactForm::Closed;
    reload(now);
  });
}

TabHelp ContactsTab::help(const vorn_config::Keybindings& k) const {
  return {"Address Book",
          {{help_key(k.wallet_create), "New contact"},
           {"[Enter] ", "Edit contact"},
           {help_key(k.wallet_delete), "Delete contact"},
           {help_key(k.clipboard_copy), "Copy address"}}};
}

std::string ContactsTab::hints(const vorn_config::Keybindings& k, std::string_view) const {
  // The same precedence as on_key: the question first, then the form, then the list.
  if (deleting) return " " + key_label(k.approve) + "Confirm [Esc]Cancel";
  if (form != ContactForm::Closed) return " [Tab]Next field [Enter]Save [Esc]Cancel";
  return " " + key_label(k.wallet_create) + "New [Enter]Edit " + key_label(k.wallet_delete) + "Delete " +
         key_label(k.clipboard_copy) + "Copy";
}

}  // namespace vorn::tui
