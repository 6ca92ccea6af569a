// How long the soaks run in this build: MOVRA_SOAK_PERCENT of their full length (set per build,
// so that one sanitizer build runs them whole and the others shorter, from the same seeds).
#pragma once

#include <algorithm>

#ifndef MOVRA_SOAK_PERCENT
#define MOVRA_SOAK_PERCENT 100
#endif

namespace soak {

// A count of the full soak (runs, frames, visits expected), cut to this build's length.
constexpr int Scaled(int full) {
  return std::max(1, full * MOVRA_SOAK_PERCENT / 100);
}

}  // namespace soak
