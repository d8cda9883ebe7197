// What one new loopback TCP connection costs the server, owner check included,
// while the machine holds 1,000 or 30,000 other sockets (held by child
// processes): connect, accept, ask who owns the peer, close. The cost must not
// grow with the socket count.
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "client/peer_owner.hpp"
#include "support/socket_crowd.hpp"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

void NewConnectionOwner(benchmark::State& state) {
  const auto sockets = static_cast<std::size_t>(state.range(0));
  vorn_test::SocketCrowd crowd(sockets);
  if (!crowd.ready()) {
    state.SkipWithError("could not open the crowd of sockets");
    return;
  }
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  for (auto _ : state) {
    tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    tcp::socket served = acceptor.accept();
    const auto owner = ziza_dodezi::peer_ownership(served);
    if (owner != ziza_dodezi::PeerOwnership::OwnUser) {
      state.SkipWithError("our own connection was not told as ours");
      return;
    }
    benchmark::DoNotOptimize(owner);
  }
  state.counters["sockets"] = static_cast<double>(sockets);
}

BENCHMARK(NewConnectionOwner)->Arg(1000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
