// vorn: a self-custodial Solana wallet that AI agents may use under a human's control.
#include "cli.hpp"
#include "dispatch.hpp"

int main(int argc, char** argv) {
  const vorn::Cli cli = vorn::Cli::parse(argc, argv);
  return vorn::exit_status(vorn::run_main(cli));
}
