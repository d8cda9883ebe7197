/*
 * Builds the variable error texts declared in daemon_texts.hpp by placing the caller's detail
 * after a fixed prefix, or between a prefix and a suffix. Each message is then spelled in one
 * place for every side that sends it. Every function except message_too_large is a single call to
 * join.
 */
#include "proto/daemon_texts.hpp"

namespace zere_zover {

namespace {

// Reserves the total length of the three pieces first, so the result is built with one allocation.
// c defaults to empty for the two-piece texts.
std::string join(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out += a;
  out += b;
  out += c;
  return out;
}

}  // namespace

std::string message_too_large() {
  // The limit is formatted from kMaxRequestLineBytes, so the text follows the constant: 1'048'576
  // gives "Message too large (max 1048576 bytes)".
  return "Message too large (max " + std::to_string(kMaxRequestLineBytes) + " bytes)";
}

std::string invalid_request(std::string_view reader_error) { return join("Invalid request: ", reader_error); }
std::string failed_to_store_request(std::string_view db_error) { return join("Failed to store request: ", db_error); }
std::string slk_not_active(vorn_core::SlkStatus status) {
  // The status's own text goes between the two fixed pieces.
  return join("SLK is ", vorn_core::to_string(status), ", not active");
}
std::string slk_lookup_failed(std::string_view db_error) { return join("SLK lookup failed: ", db_error); }
std::string failed_to_look_up_slk(std::string_view db_error) { return join("Failed to look up SLK: ", db_error); }
std::string failed_to_list_slks(std::string_view db_error) { return join("Failed to list SLKs: ", db_error); }
std::string failed_to_revoke_slk(std::string_view db_error) { return join("Failed to revoke SLK: ", db_error); }
std::string not_supported_via_relay(std::string_view action) {
  // The action is quoted as given, e.g. "Operation 'wc_connect' is not supported via relay".
  return join("Operation '", action, "' is not supported via relay");
}
std::string wallet_not_found(std::string_view wallet_text) { return join("Wallet '", wallet_text, "' not found"); }
std::string invalid_amount(std::string_view amount_text) { return join("Invalid amount: ", amount_text); }
std::string failed_to_list_address_book(std::string_view db_error) {
  return join("Failed to list address book: ", db_error);
}
std::string failed_to_add_contact(std::string_view db_error) { return join("Failed to add contact: ", db_error); }
std::string rpc_error(std::string_view engine_error) { return join("RPC error: ", engine_error); }

}  // namespace zere_zover
