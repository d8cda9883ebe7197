#include "process_hardening.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace vorn {

void make_non_dumpable() {
  // Fails only on kernels without prctl; nothing more can be done there.
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // Where fs.suid_dumpable is 2 the kernel dumps a non-dumpable process all
  // the same (readable by root only): a core limit of zero writes nothing.
  const rlimit no_core{0, 0};
  (void)::setrlimit(RLIMIT_CORE, &no_core);
}

}  // namespace vorn
