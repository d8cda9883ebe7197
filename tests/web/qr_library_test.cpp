#include "web/qr_library.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vorn_web::load_qr_library;
using vorn_web::qr_library;

TEST(QrLibrary, RefusesWhatCannotBeLoadedOrLacksTheEncoder) {
  // Absent: QR codes are then refused, nothing else fails.
  EXPECT_FALSE(load_qr_library("libvorn-absent-qrencode.so.4").has_value());
  // Present but another library: every function must resolve.
  EXPECT_FALSE(load_qr_library("libc.so.6").has_value());
}

TEST(QrLibrary, LoadsOnceAndEncodes) {
  const vorn_web::QrLibrary* qr = qr_library();
  ASSERT_NE(qr, nullptr);
  EXPECT_EQ(qr_library(), qr);
  std::unique_ptr<QRcode, decltype(qr->free)> code(qr->encode_string_8bit("vorn", 0, QR_ECLEVEL_M), qr->free);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->width, 21);  // the smallest symbol holds four bytes at level M
}

}  // namespace
