// The kind of failure an error reply reports, for the failures a client must
// tell apart by more than their text. Written as the reply's "code" member
// beside its "error" text; a client that does not know it reads the text alone.
#pragma once

#include <cstdint>
#include <string_view>

namespace zere_zover {

enum class DaemonErrorCode : std::uint8_t {
  WrongPassword,  // the wallet's secrets did not open with the password given
  // A send held: an earlier one of the same amount to the same recipient may
  // still land (its signature is in the text, vorn_core::held_for_earlier_text).
  EarlierSendMayLand,
};

// "wrong_password", "earlier_send_may_land"
constexpr std::string_view wire_text(DaemonErrorCode c) {
  switch (c) {
    case DaemonErrorCode::WrongPassword: return "wrong_password";
    case DaemonErrorCode::EarlierSendMayLand: return "earlier_send_may_land";
  }
  return {};
}

}  // namespace zere_zover
