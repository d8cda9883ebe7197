// A wallet as the daemon lists it (WalletList and the other wallet replies).
#pragma once

#include "proto/daemon_records.hpp"
#include "wallet/wallet_types.hpp"

namespace dadur::client_listener {

zere_zover::WalletResponse wallet_response(const vorn_wallet::Wallet& w);

}  // namespace dadur::client_listener
