// Parsing one agent request of nearly the 1 MiB line limit: our parser against
// nlohmann::json on the same text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "support/side_by_side.hpp"

namespace {

// The agent line limit, 1,048,576 bytes or 1 MiB.
constexpr std::size_t kLineLimit = 1'048'576;

std::string base58_like(std::mt19937_64& rng) {
  // Picks 32 + rng() % 13, that is 32 to 44 characters, each drawn from this 58-character
  // alphabet.
  static constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  std::string s(32 + rng() % 13, ' ');
  for (auto& c : s) c = kAlphabet[rng() % 58];
  return s;
}

const std::string& agent_request() {
  // Built once and seeded with 42, so every run parses the same text.
  static const std::string text = [] {
    std::mt19937_64 rng(42);
    std::string out = R"({"type":"request_slk","request_id":"67e55044-10b1-426f-9247-bb680e5fe0c8",)"
                      R"("wallet_ids":["0b8f7a52-3f0e-4d7e-9d0a-1c2b3d4e5f60","6f1e2d3c-4b5a-4968-8776-5a4b3c2d1e0f"],)"
                      R"("name":"agent trading key","permissions":{"can_balance":true,"can_receive":true,)"
                      R"("can_send":true,"can_sign":false,"can_send_tokens":true,"allowed_tokens":[],)"
                      R"("denied_tokens":[],"can_swap":true},"max_amount_per_tx":"1.5","total_amount":"10",)"
                      R"("duration_secs":3600,"max_slippage_bps":50,"whitelist":[)";
    const std::string tail = R"(],"token_constraints":{}})";
    bool first = true;
    for (;;) {
      std::string item = "\"" + base58_like(rng) + "\"";
      // Stops when the next item, its comma and the closing tail would reach kLineLimit - 1. The
      // comma is counted even for the first item, so the final text stays below 1,048,575 bytes.
      if (out.size() + item.size() + 1 + tail.size() >= kLineLimit - 1) break;
      if (!first) out += ',';
      first = false;
      out += item;
    }
    out += tail;
    return out;
  }();
  return text;
}

void BM_VornParse(benchmark::State& state) {
  const std::string& text = agent_request();
  for (auto _ : state) {
    auto v = vorn_json::parse(text);
    if (!v) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  // Bytes processed is the iteration count times the full text size, which gives the throughput
  // figure.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // Parsed once more outside the timed loop, only to record how many whitelist addresses and bytes
  // the text holds.
  auto v = vorn_json::parse(text).value();
  state.counters["addresses"] = static_cast<double>(v.find("whitelist")->items().size());
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_VornParse)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = agent_request();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_VornWriteCompact(benchmark::State& state) {
  // The text is parsed once before the loop, so only writing is timed. The bytes counted are those
  // of the input text.
  auto v = vorn_json::parse(agent_request()).value();
  for (auto _ : state) {
    auto text = vorn_json::to_compact(v);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * agent_request().size()));
}
BENCHMARK(BM_VornWriteCompact)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vorn_bench::run_side_by_side(argc, argv, [](const vorn_bench::Figures& figures) {
    std::printf("\nParsing a request of nearly 1 MiB beside nlohmann::json (same run):\n");
    // figures.at throws if either parse figure is missing, unlike the history bench, which skips
    // absent cases.
    vorn_bench::print_comparison("parse", figures.at("BM_VornParse"), figures.at("BM_NlohmannParse"), "nlohmann",
                                 ">= 3x");
  });
}
