// How the agent bridge and the agent command line word the responses they show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/slk_validation_error.hpp"

namespace zere_zover {

inline constexpr std::string_view kSlkErrorPrefix = "SLK ERROR: ";
inline constexpr std::string_view kSlkInfoNotFound = "SLK not found. The token may be invalid or expired.";
inline constexpr std::string_view kSlkInfoFoundWithoutInfo = "SLK found but no info returned.";
inline constexpr std::string_view kAddressBookEmpty = "Address book is empty.";
inline constexpr std::string_view kContactAddedPrefix = "Contact added (id: ";
inline constexpr std::string_view kNoWcSessions = "No active WalletConnect sessions.";
inline constexpr std::string_view kSlkTokenUsageHint =
    "Use this token in the 'slk' field of wallet_receive or wallet_send for autonomous execution.";

enum class Audience { Agent, CommandLine };

// "SLK ERROR: " + the error's message.
std::string render_slk_validation_error(const vorn_core::SlkValidationError& e);

// The outcome of a key request. For agents an approval with a token ends with
// the usage hint; the command line ends every line with a line break instead.
std::string render_slk_created(bool approved, const std::optional<std::string>& token, std::string_view message,
                               Audience audience);

// "SLK revoked: " or "SLK revocation failed: " + message.
std::string render_slk_revoked(bool revoked, std::string_view message);

// "OK: " or "ERROR: " + message, for both WalletConnect results.
std::string render_wc_result(bool success, std::string_view message);

}  // namespace zere_zover
