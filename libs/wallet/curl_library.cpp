/*
 * Loads libcurl at run time with dlopen, resolves the entry points the client uses into a static
 * table, and runs curl's global initialisation. curl_library wraps the load in call_once, so
 * concurrent first callers share one attempt, and a failure is kept as nullptr for the whole
 * process.
 */
#include "wallet/curl_library.hpp"

#include <dlfcn.h>

#include <mutex>

#include "codec/loaded_symbol.hpp"

namespace vorn_wallet {
namespace {

using vorn_codec::resolve_symbol;

const CurlLibrary* load() {
  // The soname of the ABI the headers describe; never unloaded.
  void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return nullptr;
  // The table is static so the returned pointer stays valid; curl_global_init is resolved into a
  // local because only this function calls it.
  static CurlLibrary table{};
  decltype(&::curl_global_init) global_init = nullptr;
  bool ok = resolve_symbol(lib, "curl_global_init", global_init) &&
            resolve_symbol(lib, "curl_easy_init", table.easy_init) &&
            resolve_symbol(lib, "curl_easy_cleanup", table.easy_cleanup) &&
            resolve_symbol(lib, "curl_easy_setopt", table.easy_setopt) &&
            resolve_symbol(lib, "curl_easy_perform", table.easy_perform) &&
            resolve_symbol(lib, "curl_easy_getinfo", table.easy_getinfo) &&
            resolve_symbol(lib, "curl_easy_strerror", table.easy_strerror) &&
            resolve_symbol(lib, "curl_slist_append", table.slist_append) &&
            resolve_symbol(lib, "curl_slist_free_all", table.slist_free_all);
  // Resolution stops at the first missing symbol, and a failed initialisation also yields nullptr,
  // so callers never get a partly filled table.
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
