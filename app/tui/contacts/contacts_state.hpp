// The Contacts tab's state: the address book and its add or edit form.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/address_book_record.hpp"
#include "term/text_input.hpp"

namespace vorn::tui {

enum class ContactForm : std::uint8_t { Closed = 0, Add = 1, Edit = 2 };

struct AddressBookState {
  std::vector<vorn_db::AddressBookRow> contacts;
  std::size_t selected = 0;
  ContactForm form = ContactForm::Closed;
  std::uint8_t focused_field = 0;  // 0 name, 1 address, 2 memo
  vorn_term::TextInput name_input;
  vorn_term::TextInput address_input;
  vorn_term::TextInput memo_input;
  std::optional<std::int64_t> editing_id;
};

}  // namespace vorn::tui
