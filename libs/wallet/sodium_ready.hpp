// libsodium must be initialised once before its random and signing calls.
#pragma once

namespace vorn_wallet {
void ensure_sodium();
}
