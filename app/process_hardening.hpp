// What every mode does first: the process holds passwords, seeds, private keys
// and key tokens, and agents usually run as the same user.
#pragma once

namespace vorn {

// No other process of the user may attach to this one or read its memory
// (/proc/<pid>/mem), and no core file is written (as ssh-agent does), whatever
// fs.suid_dumpable says: the core limit is zero.
void make_non_dumpable();

}  // namespace vorn
