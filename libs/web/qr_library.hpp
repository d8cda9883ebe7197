// libqrencode, loaded when the first QR code is drawn instead of at start-up: only the
// receive views draw one, and every mode (the agent bridge above all) would otherwise
// pay for loading it.
#pragma once

#include <qrencode.h>

#include <optional>

namespace vorn_web {

struct QrLibrary {
  decltype(&::QRcode_encodeString8bit) encode_string_8bit;
  decltype(&::QRcode_encodeString) encode_string;
  decltype(&::QRcode_free) free;
};

// The library behind `soname`, or none when it cannot be loaded or lacks a function.
std::optional<QrLibrary> load_qr_library(const char* soname);

// libqrencode, or nullptr when it cannot be loaded. Loading happens once per process;
// later calls return the same table.
const QrLibrary* qr_library();

}  // namespace vorn_web
