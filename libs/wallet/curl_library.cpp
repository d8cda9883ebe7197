#include "wallet/curl_library.hpp"

#include <dlfcn.h>

#include <mutex>

namespace vorn_wallet {
namespace {

template <class Fn>
bool resolve(void* lib, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(::dlsym(lib, name));
  return out != nullptr;
}

const CurlLibrary* load() {
  // The soname of the ABI the headers describe; never unloaded.
  void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return nullptr;
  static CurlLibrary table{};
  decltype(&::curl_global_init) global_init = nullptr;
  bool ok = resolve(lib, "curl_global_init", global_init) && resolve(lib, "curl_easy_init", table.easy_init) &&
            resolve(lib, "curl_easy_cleanup", table.easy_cleanup) &&
            resolve(lib, "curl_easy_setopt", table.easy_setopt) &&
            resolve(lib, "curl_easy_perform", table.easy_perform) &&
            resolve(lib, "curl_easy_getinfo", table.easy_getinfo) &&
            resolve(lib, "curl_easy_strerror", table.easy_strerror) &&
            resolve(lib, "curl_slist_append", table.slist_append) &&
            resolve(lib, "curl_slist_free_all", table.slist_free_all);
  if (!ok || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &table;
}

}  // namespace

const CurlLibrary* curl_library() {
  static std::once_flag once;
  static const CurlLibrary* loaded = nullptr;
  std::call_once(once, [] { loaded = load(); });
  return loaded;
}

}  // namespace vorn_wallet
