/*
 * Implements the text forms, parsers and JSON readers of the shared wallet records. Enum values
 * map to texts through switches, or through arrays indexed by the enum value. JSON readers go
 * through vorn_json descriptors that bind each field name to a member and its presence. Balances
 * are formatted by splitting the integer amount into whole and fraction digits at the network's or
 * token's decimal count, so no floating point is involved. keyfile_hash streams a key file through
 * SHA-256 in wiping buffers, and token balances take symbol and name from a fixed table when
 * neither is given.
 */
#include "wallet/wallet_types.hpp"

#include <unistd.h>

#include <array>
#include <tuple>

#include <sodium.h>
#include <utf8proc.h>

#include "codec/bytes.hpp"
#include "codec/secret_file.hpp"
#include "json/binding.hpp"
#include "json/codec_values.hpp"
#include "wallet/secret_buffer.hpp"

namespace vorn_wallet {
namespace {

// Unicode lower-casing, code point by code point; invalid UTF-8 bytes stay as they are.
std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    // A result of zero or less means an invalid sequence: that one byte is copied unchanged and
    // decoding resumes at the next byte.
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out.push_back(static_cast<char>(*p));
      ++p;
      --left;
      continue;
    }
    utf8proc_uint8_t buf[4];
    // The lower-cased code point is re-encoded into at most 4 bytes, possibly a different length
    // than the n bytes it came from.
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(m));
    p += n;
    left -= n;
  }
  return out;
}

// Order must match the enum: network_json_text indexes this array by enum value, and read_network
// casts the matched index back to Network.
constexpr std::array<std::string_view, 3> kNetworkJson = {"solana", "bitcoin", "ethereum"};
// Same ordering rule for ProtectionLevel and its reader.
constexpr std::array<std::string_view, 3> kProtectionJson = {"cleartext", "password", "keyfile"};

// 10^d as decimal digits: whole and zero-filled fraction, exact for any d.
std::pair<std::string, std::string> split_decimal(std::uint64_t amount, std::uint8_t decimals) {
  std::string digits = std::to_string(amount);
  // Pads to decimals + 1 digits so the whole part keeps a digit. Amount 5 with 9 decimals becomes
  // "0000000005", split into "0" and "000000005"; 1500000000 gives "1" and "500000000". With 0
  // decimals the fraction is empty.
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - decimals);
  std::string frac = digits.substr(digits.size() - decimals);
  return {whole, frac};
}

std::string group_thousands(const std::string& whole) {
  std::string out;
  // A comma follows each digit that has a positive multiple of three digits after it: "1234567"
  // gives "1,234,567"; three or fewer digits get none.
  for (std::size_t i = 0; i < whole.size(); ++i) {
    out.push_back(whole[i]);
    std::size_t after = whole.size() - 1 - i;
    if (after > 0 && after % 3 == 0) out.push_back(',');
  }
  return out;
}

std::string shorten(const std::string& s, std::size_t head) {
  // Strings under 13 characters come back whole; longer ones keep head leading characters, "..."
  // and the last 4, so head 5 gives 12 characters.
  if (s.size() < 13) return s;
  return s.substr(0, head) + "..." + s.substr(s.size() - 4);
}

constexpr std::array<WellKnownToken, 24> kWellKnown = {{
    {"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", "USDC", "USD Coin"},
    {"Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB", "USDT", "Tether USD"},
    {"7vfCXTUXx5WJV5JADk17DUJ4ksgau7utNKj4b963voxs", "ETH", "Wrapped Ether (Wormhole)"},
    {"So11111111111111111111111111111111111111112", "wSOL", "Wrapped SOL"},
    {"DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263", "BONK", "Bonk"},
    {"EKpQGSJtjMFqKZ9KQanSqYXRcF8fBopzLHYxdM65zcjm", "WIF", "dogwifhat"},
    {"JUPyiwrYJFskUPiHa7hkeR8VUtAeFoSYbKedZNsDvCN", "JUP", "Jupiter"},
    {"mSoLzYCxHdYgdzU16g5QSh3i5K3z3KZK7ytfqcJm7So", "mSOL", "Marinade staked SOL"},
    {"7dHbWXmci3dT8UFYWYZweBLXgycu7Y3iL6trKn1Y7ARj", "stSOL", "Lido Staked SOL"},
    {"jtojtomepa8beP8AuQc6eXt5FriJwfFMwQx2v2f9mCL", "JTO", "Jito"},
    {"RLBxxFkseAZ4RgJH3Sqn8jXxhmGoz9jWxDNJMh8pL7a", "RLB", "Rollbit Coin"},
    {"4k3Dyjzvzp8eMZWUXbBCjEvwSkkk59S5iCNLY3QrkX6R", "RAY", "Raydium"},
    {"HZ1JovNiVvGrGNiiYvEozEVgZ58xaU3RKwX8eACQBCt3", "PYTH", "Pyth Network"},
    {"hntyVP6YFm1Hg25TN9WGLqM12b8TQmcknKrdu1oxWux", "HNT", "Helium"},
    {"orcaEKTdK7LKz57vaAYr9QeNsVEPfiu6QeMU1kektZE", "ORCA", "Orca"},
    {"SRMuApVNdxXokk5GT7XD5cUUgXMBCoAz2LHeuAoKWRt", "SRM", "Serum"},
    {"EchesyfXePKdLtoiZSL8pBe8Myagyy8ZRqsACNCFGnvp", "FIDA", "Bonfida"},
    {"7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU", "SAMO", "Samoyedcoin"},
    {"rndrizKT3MK1iimdxRdWabcF7Zg7AR5T4nud4EkHBof", "RENDER", "Render Token"},
    {"MNDEFzGvMt87ueuHvVU9VcTqsAP5b3fTGPsHuuPA5ey", "MNDE", "Marinade"},
    {"StepAscQoEioFxxWGnh2sLBDFp9d8rvKz2Yp39iDpyT", "STEP", "Step Finance"},
    {"ATLASXmbPQxBUYbxPsV97usA3fPQYEqzQBUHgiFCUsXx", "ATLAS", "Star Atlas"},
    {"poLisWXnNRwC6oBu1vHiuKQzFjGL4XDSu4g9qjz9qVk", "POLIS", "Star Atlas DAO"},
    {"DUSTawucrTsGU8hcqRdHDCbuYhCPADMLM2VcCb8VnFnQ", "DUST", "DUST Protocol"},
}};

}  // namespace

// ---- Network ----

std::string_view network_json_text(Network n) { return kNetworkJson[static_cast<std::size_t>(n)]; }

std::string_view network_debug_text(Network n) {
  switch (n) {
    case Network::Solana: return "Solana";
    case Network::Bitcoin: return "Bitcoin";
    case Network::Ethereum: return "Ethereum";
  }
  return {};
}

// Places of the smallest unit, used to split the integer balance; an unlisted value yields 0.
std::uint8_t network_decimals(Network n) {
  switch (n) {
    case Network::Solana: return 9;
    case Network::Bitcoin: return 8;
    case Network::Ethereum: return 18;
  }
  return 0;
}

std::string_view network_ticker(Network n) {
  switch (n) {
    case Network::Solana: return "SOL";
    case Network::Bitcoin: return "BTC";
    case Network::Ethereum: return "ETH";
  }
  return {};
}

std::expected<Network, ParseNetworkError> parse_network(std::string_view text) {
  // Case folds through unicode_lower, so "SOL" and "Solana" match while padded text does not; the
  // error keeps the input as given.
  std::string lower = unicode_lower(text);
  if (lower == "sol" || lower == "solana") return Network::Solana;
  if (lower == "btc" || lower == "bitcoin") return Network::Bitcoin;
  if (lower == "eth" || lower == "ethereum") return Network::Ethereum;
  return std::unexpected(ParseNetworkError{std::string(text)});
}

std::expected<Network, vorn_json::Error> read_network(vorn_json::In in) {
  static const vorn_json::UnitEnumSpec spec{"enum Network", kNetworkJson};
  // read_unit_enum yields the index of the matched text in kNetworkJson, which is cast straight to
  // Network.
  auto i = vorn_json::read_unit_enum(in, spec);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<Network>(*i);
}

// ---- ProtectionLevel ----

std::string_view protection_level_json_text(ProtectionLevel p) { return kProtectionJson[static_cast<std::size_t>(p)]; }

std::string_view protection_level_debug_text(ProtectionLevel p) {
  switch (p) {
    case ProtectionLevel::Cleartext: return "Cleartext";
    case ProtectionLevel::Password: return "Password";
    case ProtectionLevel::KeyFile: return "KeyFile";
  }
  return {};
}

std::expected<ProtectionLevel, ParseProtectionLevelError> parse_protection_level(std::string_view text) {
  std::string lower = unicode_lower(text);
  // Aliases fold to the three levels after the same lower-casing; the error keeps the unmodified
  // input.
  if (lower == "cleartext" || lower == "clear" || lower == "none") return ProtectionLevel::Cleartext;
  if (lower == "password" || lower == "pass" || lower == "pin") return ProtectionLevel::Password;
  if (lower == "keyfile" || lower == "file" || lower == "url") return ProtectionLevel::KeyFile;
  return std::unexpected(ParseProtectionLevelError{std::string(text)});
}

std::expected<ProtectionLevel, vorn_json::Error> read_protection_level(vorn_json::In in) {
  static const vorn_json::UnitEnumSpec spec{"enum ProtectionLevel", kProtectionJson};
  auto i = vorn_json::read_unit_enum(in, spec);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<ProtectionLevel>(*i);
}

std::string_view tx_direction_text(TxDirection d) {
  switch (d) {
    case TxDirection::Sent: return "Sent";
    case TxDirection::Received: return "Received";
    case TxDirection::Unknown: return "Unknown";
  }
  return {};
}

// ---- Wallet ----

std::expected<Wallet, vorn_json::Error> read_wallet(vorn_json::In in) {
  using vorn_json::key;
  using vorn_json::Presence;
  using T = Wallet;
  constexpr auto opt = Presence::Optional;
  // opt marks fields that may be absent and then keep their defaults; read_by sends an enum field
  // through its own reader; also_named accepts a second JSON name for the same member.
  static constexpr auto fields = vorn_json::make_desc(
      "Wallet", key("id", &T::id), key("name", &T::name), vorn_json::read_by(key("network", &T::network), read_network),
      vorn_json::also_named(key("public_address", &T::public_address), "address"),
      key("private_key_hash", &T::private_key_hash, opt), key("created_at", &T::created_at),
      key("balance", &T::balance),
      vorn_json::read_by(key("protection_level", &T::protection_level), read_protection_level),
      key("unlock_timeout_secs", &T::unlock_timeout_secs), key("custom_cluster", &T::custom_cluster, opt),
      key("custom_rpc_url", &T::custom_rpc_url, opt), key("auto_refresh_secs", &T::auto_refresh_secs, opt),
      key("key_file_path", &T::key_file_path, opt), key("pinned", &T::pinned, opt));
  return vorn_json::read_record<Wallet>(in, fields, "struct Wallet");
}

std::expected<std::vector<Wallet>, vorn_json::Error> read_wallets(vorn_json::In in) {
  return vorn_json::read_vec(in, read_wallet);
}

std::string short_address(const Wallet& w) { return shorten(w.public_address, 5); }

std::string short_id(const Wallet& w) { return vorn_codec::to_string(w.id).substr(0, 4); }

std::string format_balance(const Wallet& w) {
  // Balance 1500000000 on Solana splits at 9 decimals into "1" and "500000000", giving
  // "1.500000000 SOL".
  auto [whole, frac] = split_decimal(w.balance, network_decimals(w.network));
  return whole + "." + frac + " " + std::string(network_ticker(w.network));
}

std::string format_balance_compact(const Wallet& w) {
  auto [whole, frac] = split_decimal(w.balance, network_decimals(w.network));
  // Trailing zeros are cut, and an all-zero fraction drops the point as well: "500000000" gives
  // "1.5 SOL", and 2000000000 gives "2 SOL".
  auto last = frac.find_last_not_of('0');
  std::string ticker(network_ticker(w.network));
  if (last == std::string::npos) return whole + " " + ticker;
  return whole + "." + frac.substr(0, last + 1) + " " + ticker;
}

std::string format_balance_grouped(const Wallet& w) {
  auto [whole, frac] = split_decimal(w.balance, network_decimals(w.network));
  return group_thousands(whole) + "." + frac + " " + std::string(network_ticker(w.network));
}

std::optional<std::string> keyfile_hash(const Wallet& w) {
  if (w.protection_level != ProtectionLevel::KeyFile || !w.key_file_path) return std::nullopt;
  // The content is the wallet's password: hashed only from the user's own
  // private file, never through a link nor waiting on a FIFO (the details view
  // hashes it on every frame), and read only through wiping memory.
  const auto opened = vorn_codec::open_secret_file(w.key_file_path->c_str());
  // A file that cannot be opened gives no hash, the same result as a wallet with no key file.
  if (!opened) return std::nullopt;
  constexpr std::size_t kChunkBytes = 16 * 1024;
  SecretBytes chunk(kChunkBytes);
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::expected<std::size_t, int> got;
  // Loops until a read returns less than a whole chunk or fails; content is hashed only as each
  // read succeeds.
  do {
    got = vorn_codec::read_secret_bytes(*opened, chunk);
    if (got) crypto_hash_sha256_update(&state, chunk.data(), *got);
  } while (got && *got == chunk.size());
  ::close(*opened);
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256_final(&state, digest.data());
  // The hash state derived from the file content is wiped; the digest is returned only if the
  // final read succeeded.
  sodium_memzero(&state, sizeof state);
  if (!got) return std::nullopt;
  // 16 hex digits cover 8 of the 32 digest bytes.
  return vorn_codec::hex_encode(digest).substr(0, 16);
}

// ---- TokenBalance ----

std::string format_token_amount(std::uint64_t amount, std::uint8_t decimals) {
  // The plain integer is returned here, because split_decimal's empty fraction would otherwise
  // leave a trailing point.
  if (decimals == 0) return std::to_string(amount);
  auto [whole, frac] = split_decimal(amount, decimals);
  return whole + "." + frac;
}

TokenBalance make_token_balance(std::string mint, std::string token_account, std::uint64_t amount,
                                std::uint8_t decimals, std::optional<std::string> symbol,
                                std::optional<std::string> name) {
  // The table fills both fields only when the caller gave neither; a single given field is kept
  // and the other stays absent. The lookup must run before mint is moved below.
  if (!symbol && !name) std::tie(symbol, name) = lookup_well_known_token(mint);
  TokenBalance t;
  // Derived from amount and decimals: 1234 with 2 decimals gives "12.34".
  t.amount_ui = format_token_amount(amount, decimals);
  t.mint = std::move(mint);
  t.token_account = std::move(token_account);
  t.amount = amount;
  t.decimals = decimals;
  t.symbol = std::move(symbol);
  t.name = std::move(name);
  return t;
}

std::string short_mint(const TokenBalance& t) { return shorten(t.mint, 6); }

std::expected<TokenBalance, vorn_json::Error> read_token_balance(vorn_json::In in) {
  using vorn_json::key;
  using vorn_json::Presence;
  using T = TokenBalance;
  static constexpr auto fields = vorn_json::make_desc(
      "TokenBalance", key("mint", &T::mint), key("token_account", &T::token_account), key("amount", &T::amount),
      // The daemon's token list names the decimal text "balance".
      vorn_json::also_named(key("amount_ui", &T::amount_ui), "balance"), key("decimals", &T::decimals),
      key("symbol", &T::symbol, Presence::Optional), key("name", &T::name, Presence::Optional));
  return vorn_json::read_record<TokenBalance>(in, fields, "struct TokenBalance");
}

std::expected<std::vector<TokenBalance>, vorn_json::Error> read_token_balances(vorn_json::In in) {
  return vorn_json::read_vec(in, read_token_balance);
}

// ---- Well-known tokens ----

std::span<const WellKnownToken> well_known_tokens() { return kWellKnown; }

std::pair<std::optional<std::string>, std::optional<std::string>> lookup_well_known_token(std::string_view mint) {
  for (const auto& t : kWellKnown) {
    // Linear scan; the first exact match returns both texts as owned strings.
    if (t.mint == mint) return {std::string(t.symbol), std::string(t.name)};
  }
  return {std::nullopt, std::nullopt};
}

}  // namespace vorn_wallet
