// The one way the process ends once a mode is done.
#pragma once

namespace vorn {

// Flushes standard output and error, then ends the process with `status`
// without running exit handlers. Jobs on detached threads (price and token-list
// fetches, refreshes) may still be at work, some of them loading or inside
// libcurl and OpenSSL: exit handlers would tear those libraries and our statics
// down under them and crash the process at its very end. Every mode closes its
// files, flushes its log and restores the terminal before it returns.
[[noreturn]] void end_process(int status);

}  // namespace vorn
