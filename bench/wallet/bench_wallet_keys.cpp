// Import scan: one 24-word phrase into the four derivation schemes x 20 accounts.
#include <benchmark/benchmark.h>

#include "wallet/bip39.hpp"
#include "wallet/keys.hpp"

namespace {

using namespace vorn_wallet;

constexpr const char* kPhrase =
    "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote";
constexpr DerivationType kSchemes[] = {DerivationType::Bip44, DerivationType::SolanaCli,
                                       DerivationType::SolanaLegacy, DerivationType::LedgerLive};

// Every (scheme, account) through the public import call: phrase check, seed, path, key.
void BM_ImportScanPerCall(benchmark::State& state) {
  for (auto _ : state) {
    int found = 0;
    for (auto scheme : kSchemes) {
      for (std::uint32_t account = 0; account < 20; ++account) {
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
        auto w = derive_from_seed(seed, *m, scheme, account);
        found += w.has_value();
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ImportScanSharedSeed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
