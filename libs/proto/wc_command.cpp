#include "proto/wc_command.hpp"

namespace zere_zover {

const char* wc_command_name(const WcCommand& command) {
  static constexpr const char* kNames[] = {"Pair",          "ApproveProposal", "RejectProposal",
                                           "ApproveRequest", "RejectRequest",  "Disconnect"};
  return kNames[command.index()];
}

}  // namespace zere_zover
