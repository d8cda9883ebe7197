// What Solana RPC nodes and outside services send back: the input's first byte
// picks an operation, the rest is cut at NUL bytes into the replies the network
// gives, in order (after the last one every request fails as a lost
// connection). The operations read balances, token accounts (base64 and zstd
// account data), token metadata (borsh), mint decimals, signature history with
// the classification of each transaction, swap quotes and swap transactions of
// both aggregators, the SOL price and the token list; a few bytes-level readers
// are called directly. Any reply must give a value or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "json/parse.hpp"
#include "support/fuzz_check.hpp"
#include "wallet/history.hpp"
#include "wallet/http_client.hpp"
#include "wallet/price.hpp"
#include "wallet/rpc.hpp"
#include "wallet/swap_jupiter.hpp"
#include "wallet/swap_raydium.hpp"
#include "wallet/token_list.hpp"
#include "wallet/token_metadata.hpp"

namespace {

using namespace vorn_wallet;

constexpr std::string_view kOwner = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
constexpr std::string_view kMint = "EPjFWdd5AufqSSqeM2qrxvnqdBN7ThaguLRvYpHuxLWD";
constexpr std::string_view kSol = "So11111111111111111111111111111111111111112";

std::deque<std::string> replies;  // what the network answers next

std::expected<HttpResponse, HttpError> answer(const HttpRequest&) {
  if (replies.empty()) return std::unexpected(HttpError{HttpFailure::Transport, 0, "connection reset"});
  HttpResponse r{200, std::move(replies.front())};
  replies.pop_front();
  return r;
}

SolanaRpc rpc() {
  RpcTuning tuning;
  tuning.sleep = [](std::chrono::milliseconds) {};
  tuning.confirm_timeout = std::chrono::milliseconds(0);
  return SolanaRpc("http://rpc.invalid", "devnet", Commitment::Confirmed, tuning);
}

void swaps(bool jupiter) {
  const auto user = parse_pubkey(kOwner);
  vorn_fuzz::check(user.has_value(), "the fixed owner");
  if (jupiter) {
    swap::JupiterClient client;
    if (auto q = client.quote(kSol, kMint, 1'000'000, 50)) (void)client.swap_transaction(*q, *user);
  } else {
    swap::RaydiumClient client;
    if (auto q = client.quote(kSol, kMint, 1'000'000, 50)) (void)client.swap_transaction(*q, *user);
  }
}

void direct(std::uint8_t op, std::string_view text) {
  switch (op) {
    case 0: {
      auto v = vorn_json::parse(text);
      if (!v) return;
      (void)classify_transaction(*v, kOwner);
      (void)transaction_error_text(*v);
      if (auto data = decode_account_data(*v)) (void)data->size();
      (void)swap::jupiter_route_label(*v);
      return;
    }
    case 1: {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
      (void)zstd_decompress({bytes, text.size()}, 1 << 20);
      std::size_t offset = 0;
      while (read_borsh_string({bytes, text.size()}, offset)) {
      }
      return;
    }
    case 2:
      (void)swap::decode_swap_transaction(text);
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_http_send_hook_for_testing(answer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t op = data[0] % 16;
  const auto text = vorn_fuzz::as_text(data + 1, size - 1);
  replies.clear();
  for (auto piece : vorn_fuzz::split_all(text, '\0')) replies.emplace_back(piece);
  reset_token_metadata_cache_for_testing();
  swap::reset_jupiter_token_cache_for_testing();

  const SolanaRpc node = rpc();
  switch (op) {
    case 0: (void)node.get_balance(kOwner); break;
    case 1: (void)node.get_token_accounts(kOwner); break;
    case 2: (void)node.get_token_metadata(kMint); break;
    case 3: (void)node.get_mint_decimals(kMint); break;
    case 4: (void)node.get_signatures_for_address(kOwner, 5); break;
    case 5: swaps(true); break;
    case 6: swaps(false); break;
    case 7: (void)fetch_sol_usd_price("http://price.invalid"); break;
    case 8:
      if (auto tokens = swap::get_or_fetch_jupiter_tokens("http://tokens.invalid")) {
        (void)swap::search_tokens("us", 10);
        (void)swap::resolve_token("USDC", "http://tokens.invalid");
      }
      break;
    case 9: (void)node.calculate_max_sendable(kOwner); break;
    case 10: (void)node.get_token_decimals(kOwner, kMint); break;
    case 11: (void)node.get_latest_blockhash(); break;
    case 12: (void)node.get_rent_exemption_minimum(165); break;
    case 13: direct(0, text); break;
    case 14: direct(1, text); break;
    case 15: direct(2, text); break;
  }
  replies.clear();
  return 0;
}
