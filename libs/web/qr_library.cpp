#include "web/qr_library.hpp"

#include <dlfcn.h>

#include "codec/loaded_symbol.hpp"

namespace vorn_web {

using vorn_codec::resolve_symbol;

std::optional<QrLibrary> load_qr_library(const char* soname) {
  // Never unloaded: the table points into it for the rest of the process.
  void* lib = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return std::nullopt;
  QrLibrary table{};
  if (!resolve_symbol(lib, "QRcode_encodeString8bit", table.encode_string_8bit) ||
      !resolve_symbol(lib, "QRcode_encodeString", table.encode_string) ||
      !resolve_symbol(lib, "QRcode_free", table.free)) {
    return std::nullopt;
  }
  return table;
}

const QrLibrary* qr_library() {
  // The soname of the ABI the headers describe. Thread-safe: a function-local static.
  static const std::optional<QrLibrary> loaded = load_qr_library("libqrencode.so.4");
  return loaded ? &*loaded : nullptr;
}

}  // namespace vorn_web
