// Resets every cell of its area to a blank default cell; popups draw it first so
// nothing underneath shows through.
#pragma once

#include "term/buffer.hpp"

namespace vorn_term {

struct Clear {
  void render(Rect area, Buffer& buf) const { buf.clear(area); }
};

}  // namespace vorn_term
