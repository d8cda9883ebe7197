// vorn: a self-custodial Solana wallet that AI agents may use under a human's control.
#include "cli.hpp"
#include "config/way_out_command.hpp"
#include "dispatch.hpp"
#include "end_process.hpp"
#include "process_hardening.hpp"

int main(int argc, char** argv) {
  // Before any secret is read: every mode (daemon, terminal, web, link) holds some.
  vorn::make_non_dumpable();
  const vorn::Cli cli = vorn::Cli::parse(argc, argv);
  // Before any thread: the ways out that refusals print name this mode.
  vorn_config::set_mode_words(vorn::mode_words(cli));
  vorn::end_process(vorn::exit_status(vorn::run_main(cli)));
}
