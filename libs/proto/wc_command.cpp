/*
 * Reply holds a one-shot callback: assigning over, or destroying, a Reply that still holds one
 * first answers it "WalletConnect actor stopped".
 */
#include "proto/wc_command.hpp"

namespace zere_zover {

namespace wc_command {

Reply& Reply::operator=(Reply&& o) noexcept {
  if (this != &o) {
    (*this)(std::string("WalletConnect actor stopped"));
    fn_ = std::exchange(o.fn_, nullptr);
  }
  return *this;
}

Reply::~Reply() { (*this)(std::string("WalletConnect actor stopped")); }

void Reply::operator()(std::optional<std::string> failure) {
  // Clearing fn_ before the call makes every later call, the destructor's included, do nothing.
  if (auto fn = std::exchange(fn_, nullptr)) fn(std::move(failure));
}

}  // namespace wc_command

const char* wc_command_name(const WcCommand& command) {
  static constexpr const char* kNames[] = {"Pair",          "ApproveProposal", "RejectProposal",
                                           "ApproveRequest", "RejectRequest",  "Disconnect"};
  // The names follow the order of WcCommand's alternatives.
  return kNames[command.index()];
}

}  // namespace zere_zover
