// What an agent learns about one short-lived key.
#pragma once

#include <functional>
#include <optional>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "core/slk.hpp"
#include "proto/response_records.hpp"

namespace zere_zover {

// Name and address of a wallet in a key's scope, when the wallet still exists.
using WalletLookup = std::function<std::optional<SlkWalletInfo>(const vorn_codec::Uuid&)>;

// The key's description at `now`: status, remaining budget, window in RFC 3339
// with "+00:00", permissions and limits (per-mint limits without their used
// amounts). Wallets the lookup does not know keep their id with empty name and
// address; without a lookup every wallet does.
SlkInfoData slk_info_data(const vorn_core::Slk& key, vorn_codec::UtcTime now, const WalletLookup& lookup = {});

}  // namespace zere_zover
