// The shared ramp curve, built by the compiler, against the curve computed at
// run time the documented way: entry i is i × k rounded to single precision,
// where k is 1/4095 rounded to single precision and the product is formed in
// double precision; the entry after the last step is 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ramp/ramp_table.h"

namespace zav {
namespace {

std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(RampTableTest, EveryEntryHasTheBitsOfTheCurveComputedAtRunTime) {
  // Read through volatile so that the compiler cannot fold this side too.
  volatile double one = 1.0;
  volatile int lastStep = 4095;
  const double k = static_cast<float>(one / lastStep);
  ASSERT_EQ(k, 0.00024420025874860585);
  for (int i = 0; i <= 4095; ++i) {
    const float expected = static_cast<float>(static_cast<double>(i) * k);
    ASSERT_EQ(bitsOf(kRampTable[i]), bitsOf(expected)) << "entry " << i;
  }
  EXPECT_EQ(bitsOf(kRampTable[4096]), bitsOf(1.0f));
  EXPECT_EQ(bitsOf(kRampTable[0]), bitsOf(0.0f));
  EXPECT_EQ(bitsOf(kRampTable[4095]), bitsOf(1.0f));
}

} // namespace
} // namespace zav
