// What the tabs share, held by the interface around them rather than by any
// one tab: each piece is loaded by one tab and written only through the
// shell's narrow calls (TabShell); the other tabs, the sidebar and the status
// bar read it.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "codec/uuid.hpp"
#include "core/slk.hpp"
#include "db/address_book_record.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

struct SharedData {
  // ---- Loaded by the Wallets tab ----
  std::vector<vorn_wallet::Wallet> wallets;  // in the daemon's order
  // Each wallet's tokens, once loaded.
  std::map<vorn_codec::Uuid, std::vector<vorn_wallet::TokenBalance>> token_lists;
  // Wallets whose balance refresh is out.
  std::set<vorn_codec::Uuid> balance_refreshing;
  // Wallets whose figure the last refresh could not read from the chain: the
  // one shown is the last known, marked as not current.
  std::set<vorn_codec::Uuid> balance_not_current;
  std::optional<double> sol_price_usd;  // the Dashboard's total in dollars

  // ---- Loaded by the Contacts tab ----
  std::vector<vorn_db::AddressBookRow> contacts;

  // ---- Loaded by the Keys tab ----
  std::vector<vorn_core::Slk> slks;  // in the daemon's order

  // ---- Counted by the Requests tab ----
  // The requests that still wait for the human, those with a decision on its way left out.
  std::size_t pending_requests = 0;

  // ---- Counted by the activity log, seen on the Logs tab ----
  std::size_t unseen_alerts = 0;  // warnings and errors logged since the Logs tab was last opened

  // The wallet of that id, if listed.
  const vorn_wallet::Wallet* wallet(const vorn_codec::Uuid& id) const {
    for (const auto& w : wallets) {
      if (w.id == id) return &w;
    }
    return nullptr;
  }
};

}  // namespace vorn::tui
