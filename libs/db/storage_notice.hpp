// What the human's interfaces say about the database beyond each answer:
// records this process's stores could not read (each one is left out of its
// list, and named in the log), and a damage found in the file after start,
// which stopped writes. One text, or none when all is well.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_db {

// This process opens a database anew: what it noted of one opened before no
// longer describes the file it serves.
void forget_storage_notices();

// A row that could not be read, counted once however often it is met.
void note_unreadable_row(std::string_view target, std::string_view id);
std::size_t unreadable_rows_seen();

// The damage check after start found the file damaged (its refusal text).
void note_damaged_file(std::string text);

// "N records could not be read ..." and/or the damage text; none when neither.
std::optional<std::string> storage_notice();

}  // namespace vorn_db
