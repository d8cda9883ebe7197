// Account reads: getAccountInfo with compressed data, mint decimals, program owner.
#include <zstd.h>

#include "codec/bytes.hpp"
#include "wallet/rpc.hpp"
#include "wallet/solana_instructions.hpp"

namespace vorn_wallet {
namespace {

using vorn_json::Value;

constexpr std::size_t kMintLayoutLen = 82;

}  // namespace

std::optional<ByteVec> zstd_decompress(std::span<const std::uint8_t> compressed, std::size_t limit) {
  ZSTD_DStream* stream = ZSTD_createDStream();
  if (!stream) return std::nullopt;
  ByteVec out;
  std::vector<std::uint8_t> chunk(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  bool ok = false;
  for (;;) {
    ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
    const std::size_t ret = ZSTD_decompressStream(stream, &o, &in);
    if (ZSTD_isError(ret) || out.size() + o.pos > limit) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(o.pos));
    // All input read and the decoder had room to spare: it is done, or the frame is cut short.
    if (in.pos == in.size && o.pos < o.size) {
      ok = ret == 0;
      break;
    }
  }
  ZSTD_freeDStream(stream);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<ByteVec> decode_account_data(const Value& data) {
  if (!data.is_array() || data.items().size() != 2) return std::nullopt;
  const Value& text = data.items()[0];
  const Value& encoding = data.items()[1];
  if (!text.is_string() || !encoding.is_string()) return std::nullopt;
  auto bytes = vorn_codec::base64_decode(text.as_string());
  if (!bytes) return std::nullopt;
  if (encoding.as_string() == "base64") return ByteVec(bytes->begin(), bytes->end());
  if (encoding.as_string() == "base64+zstd") return zstd_decompress(*bytes);
  return std::nullopt;
}

std::expected<AccountInfo, std::string> SolanaRpc::get_account(const Pubkey& address) const {
  Value config = Value::object();
  config.set("encoding", "base64+zstd");
  config.set("commitment", std::string(commitment_text(commitment_)));
  auto r = call("getAccountInfo", Value::array({address.to_base58(), std::move(config)}));
  if (!r) return std::unexpected(std::move(r.error()));
  const Value* value = r->is_object() ? r->find("value") : nullptr;
  if (!value || value->is_null()) return std::unexpected("AccountNotFound: pubkey=" + address.to_base58());
  const Value* owner = value->find("owner");
  const Value* lamports = value->find("lamports");
  const Value* data = value->find("data");
  if (!owner || !owner->is_string() || !data) return std::unexpected(std::string("invalid getAccountInfo reply"));
  auto owner_key = parse_pubkey(owner->as_string());
  if (!owner_key) return std::unexpected("invalid account owner: " + owner_key.error());
  auto bytes = decode_account_data(*data);
  if (!bytes) return std::unexpected(std::string("undecodable account data"));
  AccountInfo info;
  info.owner = *owner_key;
  info.lamports = lamports && lamports->kind() == vorn_json::Kind::UInt ? lamports->as_uint() : 0;
  info.data = std::move(*bytes);
  return info;
}

std::optional<Pubkey> SolanaRpc::detect_program_owner(const Pubkey& address) const {
  auto account = get_account(address);
  if (!account) return std::nullopt;
  if (account->owner == token_program_id()) return token_program_id();
  if (account->owner == token_2022_program_id()) return token_2022_program_id();
  return std::nullopt;
}

std::expected<std::uint8_t, WalletError> SolanaRpc::get_mint_decimals(std::string_view mint) const {
  auto key = parse_pubkey(mint);
  if (!key) return std::unexpected(WalletError::rpc("Invalid mint address: " + key.error()));
  auto account = get_account(*key);
  if (!account) return std::unexpected(WalletError::rpc("Failed to read mint account: " + account.error()));
  const bool token_owned = account->owner == token_program_id() || account->owner == token_2022_program_id();
  // decimals at byte 44, is_initialized at byte 45
  if (!token_owned || account->data.size() < kMintLayoutLen || account->data[45] != 1) {
    return std::unexpected(WalletError::rpc("Not an initialized mint: " + key->to_base58()));
  }
  return account->data[44];
}

}  // namespace vorn_wallet
