// The progress curve a glide reads: a straight line from 0 to 1 in 4096 steps.
#pragma once

#include <array>

namespace zav {

class RampTable {
public:
  // The position of the glide's end; entry kLastStep and the one after it are 1.
  static constexpr int kLastStep = 4095;
  static constexpr int kEntries = kLastStep + 2;

  // Entry i is i × (1/4095 rounded to single precision), the product formed in
  // double precision and rounded to single; the extra entry after the last
  // step lets the tick step interpolate at index kLastStep. The compiler's
  // constant arithmetic is IEEE arithmetic rounded to nearest, as the
  // program's own is (SSE2 on every build, no x87 intermediates), so the table
  // built here holds the same bits as one filled at run time; a unit test
  // compares every entry on every build.
  constexpr RampTable() {
    constexpr double step = static_cast<float>(1.0 / kLastStep);
    for (int i = 0; i < kLastStep + 1; ++i) {
      entries[i] = static_cast<float>(i * step);
    }
    entries[kLastStep + 1] = 1.0f;
  }

  constexpr float operator[](int index) const { return entries[index]; }

private:
  std::array<float, kEntries> entries{};
};

// The one curve of a library, shared by all its module objects: it is the same
// in every object and never changes, so no object carries a copy of its own,
// and Initialise has nothing to fill.
inline constexpr RampTable kRampTable{};

} // namespace zav
