// Build and sign 10,000 SOL transfers, beside @solana/web3.js doing the same in this run.
#include <benchmark/benchmark.h>

#include "support/node_peer.hpp"
#include "test_paths.hpp"

#include <vector>

#include "wallet/solana_instructions.hpp"
#include "wallet/solana_tx.hpp"

namespace {

using namespace vorn_wallet;

// Each iteration builds, signs and serialises 10,000 transfers from one payer; the summed
// serialised size goes to DoNotOptimize so the work is kept.
void BM_BuildSign10kTransfers(benchmark::State& state) {
  std::array<std::uint8_t, 32> secret{};
  // Secret bytes 1 to 32 are fixed, so the payer key is the same on every run.
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::uint8_t>(i + 1);
  const Keypair payer = *Keypair::from_secret(secret);
  std::vector<Pubkey> recipients(64);
  // 64 recipients, recipient i filled with byte i + 7; transfer i goes to recipients[i % 64] for i
  // + 1 lamports, so the amount differs on each of the 10,000.
  for (std::size_t i = 0; i < recipients.size(); ++i) recipients[i].bytes.fill(static_cast<std::uint8_t>(i + 7));
  Hash blockhash;
  // A fixed blockhash: no network is involved.
  blockhash.bytes.fill(9);
  for (auto _ : state) {
    std::size_t total = 0;
    for (std::uint64_t i = 0; i < 10'000; ++i) {
      const Instruction ix[] = {system_transfer(payer.pubkey(), recipients[i % recipients.size()], i + 1)};
      auto tx = build_signed_transaction(ix, payer, blockhash);
      total += serialize_transaction(*tx).size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_BuildSign10kTransfers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vorn_bench::run_side_by_side(argc, argv, [](const vorn_bench::Figures& vorn) {
    // The peer's figure comes from the Node script run in this process's run; the ">= 100x" goal
    // is passed to the printed row.
    auto peer = vorn_bench::node_peer_figures(VORN_PEERS_DIR "/wallet_bench.js transfers");
    std::printf("\n10,000 transfers beside @solana/web3.js (same run):\n");
    vorn_bench::print_comparison("build, sign, serialise 10,000 transfers", vorn.at("BM_BuildSign10kTransfers"),
                                 peer.at("build_sign_10k_transfers_ms"), "web3.js", ">= 100x");
  });
}
