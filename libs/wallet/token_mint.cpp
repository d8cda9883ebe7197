#include "wallet/token_mint.hpp"

#include <algorithm>
#include <vector>

#include "wallet/solana_instructions.hpp"

namespace vorn_wallet {

namespace {

constexpr std::size_t kMintLen = 82;
constexpr std::size_t kTokenAccountLen = 165;
constexpr std::size_t kMultisigLen = 355;
// Token-2022 writes an extended account's kind after the base layout
// (padded to a token account's length), then its extensions as
// type (u16), length (u16), value.
constexpr std::size_t kAccountTypeAt = kTokenAccountLen;
constexpr std::uint8_t kAccountTypeMint = 1;
constexpr std::size_t kExtensionHeader = 4;

// Read as the token programs read a mint: exactly 82 bytes, or under
// Token-2022 longer, zero-padded to an account's length and marked as a mint,
// never of a multisig's size.
bool is_mint(const AccountInfo& a) {
  if (a.owner != token_program_id() && a.owner != token_2022_program_id()) return false;
  const ByteVec& d = a.data;
  if (d.size() == kMintLen) return true;
  if (a.owner != token_2022_program_id() || d.size() <= kAccountTypeAt || d.size() == kMultisigLen) return false;
  const bool padded = std::all_of(d.begin() + kMintLen, d.begin() + kAccountTypeAt, [](std::uint8_t b) { return b == 0; });
  return padded && d[kAccountTypeAt] == kAccountTypeMint;
}

std::uint16_t read_u16(const ByteVec& d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

// The extension a token account of the mint gets at creation for one
// extension of the mint, by its data length; none when it needs none.
// Unknown types are an error: their accounts' size cannot be known.
std::expected<std::optional<std::size_t>, std::string> account_extension_for(std::uint16_t mint_extension) {
  switch (mint_extension) {
    case 1: return std::optional<std::size_t>(8);   // transfer fee: the withheld amount
    case 9: return std::optional<std::size_t>(0);   // non-transferable: its account marker
    case 14: return std::optional<std::size_t>(1);  // transfer hook: the "transferring" flag
    case 26: return std::optional<std::size_t>(0);  // pausable: its account marker
    // Mint-only extensions: close authority, confidential transfers and their
    // fee (an account takes its encrypted withheld amount only when it is
    // configured for confidential transfers, not at creation), default state,
    // interest, permanent delegate, metadata and group pointers and data,
    // confidential mint and burn, scaled amounts, permissioned burn.
    case 3: case 4: case 6: case 10: case 12: case 16: case 18: case 19: case 20: case 21: case 22: case 23:
    case 24: case 25: case 28:
      return std::optional<std::size_t>();
    default:
      return std::unexpected("it carries Token-2022 extension " + std::to_string(mint_extension) +
                             ", whose token accounts' size is not known");
  }
}

}  // namespace

std::optional<Pubkey> read_optional_key(const ByteVec& d, std::size_t at) {
  if (d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 0 && d[at + 3] == 0) return std::nullopt;
  Pubkey key;
  std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(at + 4), 32, key.bytes.begin());
  return key;
}

std::optional<MintAuthorities> read_mint_authorities(const AccountInfo& account) {
  if (!is_mint(account)) return std::nullopt;
  return MintAuthorities{read_optional_key(account.data, 0), read_optional_key(account.data, 46)};
}

std::expected<std::size_t, std::string> associated_account_size(const AccountInfo& mint) {
  if (!is_mint(mint)) return std::unexpected(std::string("it is not a mint"));
  if (mint.owner == token_program_id()) return kTokenAccountLen;
  // Every associated Token-2022 account carries the immutable-owner extension (no data).
  std::size_t size = kTokenAccountLen + 1 + kExtensionHeader;
  std::vector<std::uint16_t> seen;
  const ByteVec& d = mint.data;
  for (std::size_t at = kAccountTypeAt + 1; at + kExtensionHeader <= d.size();) {
    const std::uint16_t type = read_u16(d, at);
    const std::size_t length = read_u16(d, at + 2);
    if (type == 0) break;  // the unused rest of the account
    at += kExtensionHeader + length;
    auto needs = account_extension_for(type);
    if (!needs) return std::unexpected(std::move(needs.error()));
    if (!*needs || std::find(seen.begin(), seen.end(), type) != seen.end()) continue;
    seen.push_back(type);
    size += kExtensionHeader + **needs;
  }
  return size;
}

}  // namespace vorn_wallet
