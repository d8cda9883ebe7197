// Float forms of the reader and writer, kept apart from read.hpp for the writer.
#pragma once

#include <string>

namespace vorn_json {

// Shortest round-trip text with an exponent for very large or small values:
// 1.0, 0.001, 1e21, 1.5e-7, -0.0. The writer's form.
std::string float_text(double f);

}  // namespace vorn_json
