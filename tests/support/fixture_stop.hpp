// Stops the running test from inside a helper that returns a value. GoogleTest
// reports the failure and the exception, and the next test still runs; the
// helper never hands an empty value to code that would dereference it.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vorn_test {

struct FixtureStop : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void stop_test(const std::string& why) {
  ADD_FAILURE() << why;
  throw FixtureStop(why);
}

}  // namespace vorn_test
