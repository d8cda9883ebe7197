// One row of the sidebar: a tab's own row, or a wallet, a token or a key that
// a tab lists; choosing it opens that tab there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/uuid.hpp"

namespace vorn::tui {

struct SidebarItem {
  enum class Kind : std::uint8_t { Dashboard, WalletsGroup, Wallet, Token, Contacts, KeysGroup, SlkItem, DApps, Requests, Logs, Settings };
  Kind kind = Kind::Dashboard;
  std::string label;               // Wallet: network name; Token: symbol
  vorn_codec::Uuid id{};           // Wallet, Token: wallet id; SlkItem: key id
  std::size_t token_index = 0;     // Token: position in the wallet's token list
  // Wallet: position in the wallet list, SlkItem: in the key list, when the rows
  // were built; drawing checks the id there before it looks further.
  std::size_t source = 0;
  friend bool operator==(const SidebarItem&, const SidebarItem&) = default;
};

}  // namespace vorn::tui
