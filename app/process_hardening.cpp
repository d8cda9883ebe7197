#include "process_hardening.hpp"

#include <sys/prctl.h>

namespace vorn {

void make_non_dumpable() {
  // Fails only on kernels without prctl; nothing more can be done there.
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace vorn
