// Import scan: one 24-word phrase into the four derivation schemes x 20 accounts
// (the Solana CLI scheme has account 0 alone: 61 addresses), beside @scure/bip39
// with ed25519-hd-key doing the same in this run. Each figure is set against the
// peer doing the same work: one seed against one seed, per call against per call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/node_peer.hpp"
#include "support/peer_ratio.hpp"
#include "test_paths.hpp"

#include "wallet/bip39.hpp"
#include "wallet/keys.hpp"

namespace {

using namespace vorn_wallet;

constexpr const char* kPhrase =
    "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote";
constexpr DerivationType kSchemes[] = {DerivationType::Bip44, DerivationType::SolanaCli,
                                       DerivationType::SolanaLegacy, DerivationType::LedgerLive};

bool has_account(DerivationType scheme, std::uint32_t account) {
  return scheme != DerivationType::SolanaCli || account == 0;
}

// Every (scheme, account) through the public import call: phrase check, seed, path, key.
void BM_ImportScanPerCall(benchmark::State& state) {
  for (auto _ : state) {
    int found = 0;
    for (auto scheme : kSchemes) {
      for (std::uint32_t account = 0; account < 20; ++account) {
        if (!has_account(scheme, account)) continue;
        auto w = import_from_seed_phrase(Network::Solana, kPhrase, scheme, account);
        found += w.has_value();
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ImportScanPerCall)->Unit(benchmark::kMillisecond);

// The same addresses with the phrase checked and its seed made once.
void BM_ImportScanSharedSeed(benchmark::State& state) {
  for (auto _ : state) {
    auto m = parse_mnemonic(kPhrase);
    const SecretBytes seed = mnemonic_to_seed(*m);
    int found = 0;
    for (auto scheme : kSchemes) {
      for (std::uint32_t account = 0; account < 20; ++account) {
        if (!has_account(scheme, account)) continue;
        auto w = derive_from_seed(seed, *m, scheme, account);
        found += w.has_value();
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ImportScanSharedSeed)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vorn_bench::run_side_by_side(argc, argv, [](const vorn_bench::Figures& vorn) {
    auto peer = vorn_bench::node_peer_figures(VORN_PEERS_DIR "/wallet_bench.js scan");
    // One peer for both rows, named on each: its figure for the same kind of scan.
    const std::string scure = "@scure/bip39+ed25519-hd-key";
    const std::vector<vorn_bench::PeerComparison> rows = {
        {"scan, one seed each", vorn.at("BM_ImportScanSharedSeed"), scure + ", one seed",
         peer.at("import_scan_shared_seed_ms"), ">= 5x"},
        {"scan, phrase checked and seeded per call", vorn.at("BM_ImportScanPerCall"), scure + ", per call",
         peer.at("import_scan_per_call_ms"), ">= 5x"},
    };
    std::printf("\nImport scan beside the npm peer doing the same work in the same run:\n");
    for (const auto& row : rows) std::printf("%s\n", vorn_bench::comparison_row(row).c_str());
    std::printf("In short: %s\n", vorn_bench::headline(rows).c_str());
  });
}
