#include "codec/time.hpp"
