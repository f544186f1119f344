// The progress curves a glide reads: 4097 single-precision entries from 0 to 1,
// read by the tick step with linear interpolation.
#pragma once

#include <array>
#include <cstdint>

namespace zav {

class RampTable {
public:
  // The position of the glide's end; entry kLastStep and the one after it are 1.
  static constexpr int kLastStep = 4095;
  static constexpr int kEntries = kLastStep + 2;

  // The straight line: entry i is i × (1/4095 rounded to single precision),
  // the product formed in double precision and rounded to single; the extra
  // entry after the last step lets the tick step interpolate at index
  // kLastStep. The compiler's constant arithmetic is IEEE arithmetic rounded
  // to nearest, as the program's own is (SSE2 on every build, no x87
  // intermediates), so the table built here holds the same bits as one filled
  // at run time; a unit test compares every entry on every build.
  constexpr RampTable() {
    for (int i = 0; i < kLastStep + 1; ++i) {
      entries[i] = static_cast<float>(i * kStep);
    }
    entries[kLastStep + 1] = 1.0f;
  }

  // A shaped curve: entry i (below kLastStep) is shape(x) rounded to single
  // precision, x = i × k in double precision with k as for the straight line;
  // the shape's value is formed in double precision. The last two entries are
  // 1 whatever the shape, so every glide ends on progress 1.
  explicit RampTable(double (*shape)(double x)) {
    for (int i = 0; i < kLastStep; ++i) {
      entries[i] = static_cast<float>(shape(i * kStep));
    }
    entries[kLastStep] = 1.0f;
    entries[kLastStep + 1] = 1.0f;
  }

  constexpr float operator[](int index) const { return entries[index]; }

private:
  // 1/4095 rounded to single precision, held in double precision.
  static constexpr double kStep = static_cast<float>(1.0 / kLastStep);

  std::array<float, kEntries> entries{};
};

// The one straight line of a library, shared by all its module objects: it is
// the same in every object and never changes, so no object carries a copy of
// its own.
inline constexpr RampTable kRampTable{};

// The value of pin 5 of a Curve module: the number of the selected item of its
// list text. Any other value, and a value beyond the module's own list, is
// Linear.
enum class Curve : std::int16_t {
  Linear = 0,
  EaseIn = 1,
  EaseOut = 2,
  EaseInOut = 3,
  Exponential = 4, // reads the straight line; its kind turns progress into a ratio
};

// The table of a curve value: kRampTable for Linear, for Exponential and for
// any value outside the list. The three shaped tables are shared by every object of the library,
// filled the first time one is asked for (safely when two threads ask at once)
// and never changed afterwards.
const RampTable& curveTable(std::int16_t curveValue);
// Fills the shaped tables now if no object of the library has yet: what a
// Curve module's Initialise does, so that no glide step pays for it.
void fillCurveTables();

} // namespace zav
