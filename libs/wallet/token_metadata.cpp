/*
 * Reads a mint's on-chain name and symbol from its metadata account and caches the outcome per
 * mint for the life of the process. Each string is a length-prefixed field read by
 * read_borsh_string, and utf8_lossy turns its bytes into valid UTF-8. The name is read first and
 * the symbol directly after it. Every lookup that reaches a readable account is cached, including
 * one that found no usable strings.
 */
#include "wallet/token_metadata.hpp"

#include <utf8proc.h>

#include <map>
#include <mutex>

#include "wallet/pda.hpp"
#include "wallet/rpc.hpp"
#include "wallet/rpc_text.hpp"

namespace vorn_wallet {
namespace {

using Metadata = std::optional<std::pair<std::string, std::string>>;  // (symbol, name)

std::mutex g_metadata_mutex;                                    // guards g_metadata_cache
// std::less<> lets find take the mint's string_view without building a string.
std::map<std::string, Metadata, std::less<>> g_metadata_cache;  // protected by g_metadata_mutex

constexpr std::size_t kNameOffset = 65;  // key (1), update authority (32), mint (32)

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(bytes.data() + i, static_cast<utf8proc_ssize_t>(bytes.size() - i), &cp);
    // Each byte that starts no valid sequence becomes one U+FFFD, and decoding resumes at the next
    // byte.
    if (n <= 0 || cp < 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), static_cast<std::size_t>(n));
      i += static_cast<std::size_t>(n);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> read_borsh_string(std::span<const std::uint8_t> data, std::size_t& offset) {
  // Checking offset first keeps the subtraction from wrapping, and comparing the remaining bytes
  // with len avoids overflow from adding. For example, 3,0,0,0 at offset 0 reads three bytes and
  // leaves offset at 7.
  if (offset > data.size() || data.size() - offset < 4) return std::nullopt;
  const std::uint32_t len = static_cast<std::uint32_t>(data[offset]) | (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
                            (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
                            (static_cast<std::uint32_t>(data[offset + 3]) << 24);
  offset += 4;
  if (data.size() - offset < len) return std::nullopt;
  std::string text = utf8_lossy(data.subspan(offset, len));
  offset += len;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return std::string(trim_unicode_whitespace(text));
}

void reset_token_metadata_cache_for_testing() {
  std::lock_guard lock(g_metadata_mutex);
  g_metadata_cache.clear();
}

std::optional<std::pair<std::string, std::string>> SolanaRpc::get_token_metadata(std::string_view mint) const {
  {
    std::lock_guard lock(g_metadata_mutex);
    if (auto it = g_metadata_cache.find(mint); it != g_metadata_cache.end()) return it->second;
  }
  auto mint_key = parse_pubkey(mint);
  if (!mint_key) return std::nullopt;
  // A missing or unreadable account is not cached: the mint is asked again next time.
  auto account = get_account(metadata_address(*mint_key));
  if (!account) return std::nullopt;

  Metadata outcome;
  std::size_t offset = kNameOffset;
  auto name = read_borsh_string(account->data, offset);
  auto symbol = name ? read_borsh_string(account->data, offset) : std::nullopt;
  // Empty or unreadable strings cache an empty result, so that mint is not asked again.
  if (name && symbol && !name->empty() && !symbol->empty()) outcome = std::make_pair(*symbol, *name);

  std::lock_guard lock(g_metadata_mutex);
  g_metadata_cache.insert_or_assign(std::string(mint), outcome);
  return outcome;
}

}  // namespace vorn_wallet
