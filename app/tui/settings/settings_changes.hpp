// What one edit on the Settings tab changed, by the names the settings
// document gives them: a save replaces only those, over whatever another
// interface stored meanwhile.
#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"

namespace vorn::tui {

// The tab's settings whose value differs between `before` and `after`, in row order.
std::vector<std::string> changed_settings(const vorn_config::Settings& before, const vorn_config::Settings& after);
// Lays the settings named in `names` from `from` over `into`.
void take_settings(vorn_config::Settings& into, const vorn_config::Settings& from, const std::vector<std::string>& names);

// The same for the three network RPC URLs ("devnet_rpc_url", ...).
std::vector<std::string> changed_rpc_urls(const vorn_config::SolanaNetworkOverrides& before,
                                          const vorn_config::SolanaNetworkOverrides& after);
void take_rpc_urls(vorn_config::SolanaNetworkOverrides& into, const vorn_config::SolanaNetworkOverrides& from,
                   const std::vector<std::string>& names);

}  // namespace vorn::tui
