// The progress tables. The shared straight line, built by the compiler, against
// the line computed at run time the documented way: entry i is i × k rounded
// to single precision, where k is 1/4095 rounded to single precision and the
// product is formed in double precision; the entry after the last step is 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "ramp/ramp_table.h"
#include "tests/support/reference_glide.h"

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

// The Curve modules' tables: each entry below the last step is the shape of
// x = i × k formed in double precision and rounded to single; the last two
// entries are 1 for every shape.
struct Shape {
  Curve curve;
  test::ReferenceShape formula;
  // Entries 1, 1000, 2048 and 4094, worked out apart from the code.
  float entries[4];
};

const Shape kShapes[] = {
    {Curve::Linear,
     test::referenceLine,
     {0x1.001002p-12f, 0x1.f41f44p-3f, 0x1.001002p-1f, 0x1.ffep-1f}},
    {Curve::EaseIn,
     test::referenceEaseIn,
     {0x1.002006p-24f, 0x1.e88512p-5f, 0x1.002006p-2f, 0x1.ffc002p-1f}},
    {Curve::EaseOut,
     test::referenceEaseOut,
     {0x1.0008p-11f, 0x1.b70ea2p-2f, 0x1.801002p-1f, 0x1.fffffep-1f}},
    {Curve::EaseInOut,
     test::referenceEaseInOut,
     {0x1.802004p-23f, 0x1.32bdd4p-3f, 0x1.001802p-1f, 0x1.fffffap-1f}},
};

TEST(CurveTableTest, EveryShapeHasItsStatedEntries) {
  // Read through volatile so that the compiler cannot fold the reference.
  volatile double one = 1.0;
  volatile int lastStep = 4095;
  const double k = static_cast<float>(one / lastStep);
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(static_cast<int>(shape.curve));
    const RampTable& table = curveTable(static_cast<std::int16_t>(shape.curve));
    const int probes[] = {1, 1000, 2048, 4094};
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(bitsOf(table[probes[p]]), bitsOf(shape.entries[p])) << "entry " << probes[p];
    }
    for (int i = 0; i < 4095; ++i) {
      ASSERT_EQ(bitsOf(table[i]), bitsOf(static_cast<float>(shape.formula(i * k))))
          << "entry " << i;
    }
    EXPECT_EQ(bitsOf(table[0]), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(table[4095]), bitsOf(1.0f));
    EXPECT_EQ(bitsOf(table[4096]), bitsOf(1.0f));
  }
}

TEST(CurveTableTest, LinearIsTheStraightLineItselfAndEveryOtherValueIsLinear) {
  const std::int16_t values[] = {0, 4, -1, 32767, -32768};
  for (const std::int16_t value : values) {
    EXPECT_EQ(&curveTable(value), &kRampTable) << value;
  }
  EXPECT_NE(&curveTable(1), &curveTable(2));
  EXPECT_NE(&curveTable(2), &curveTable(3));
  EXPECT_EQ(&curveTable(3), &curveTable(3)); // one table a shape, asked any number of times
}

// Threads asking for the tables at once all get the same, complete tables
// (ctest runs each case in a process of its own, so the threads here make the
// first fill).
TEST(CurveTableTest, ThreadsAskingAtOnceShareOneCompleteTable) {
  constexpr int kThreads = 4;
  std::vector<const RampTable*> seen(kThreads * 3);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&seen, t] {
      for (std::int16_t curve = 1; curve <= 3; ++curve) {
        const RampTable& table = curveTable(curve);
        seen[static_cast<std::size_t>(t * 3 + curve - 1)] = table[4094] < 1.0f ? &table : nullptr;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int curve = 1; curve <= 3; ++curve) {
      EXPECT_EQ(seen[static_cast<std::size_t>(t * 3 + curve - 1)],
                &curveTable(static_cast<std::int16_t>(curve)));
    }
  }
}

} // namespace
} // namespace zav
