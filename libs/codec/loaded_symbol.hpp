// A function of a library loaded with dlopen, typed as the caller's pointer.
#pragma once

#include <dlfcn.h>

namespace vorn_codec {

// False when the library has no such symbol; `out` is then null.
template <class Fn>
bool resolve_symbol(void* lib, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(::dlsym(lib, name));
  return out != nullptr;
}

}  // namespace vorn_codec
