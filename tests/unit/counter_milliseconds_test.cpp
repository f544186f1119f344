// The division-free conversion of counter ticks to milliseconds against exact
// arithmetic, at the frequencies machines report, around every kind of
// millisecond boundary and up to the largest counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "framework/counter_milliseconds.h"

namespace zav {
namespace {

using u64 = std::uint64_t;

// floor(count × 1000 / frequency) with no product beyond 64 bits: whole
// seconds and the rest, exact for frequencies below 2^63 / 1000.
u64 exactMs(u64 count, u64 frequency) {
  return count / frequency * 1000 + count % frequency * 1000 / frequency;
}

// The first count of millisecond ms: ceil(ms × frequency / 1000), in the same
// careful 64-bit arithmetic.
u64 firstCountOf(u64 ms, u64 frequency) {
  return ms / 1000 * frequency + (ms % 1000 * frequency + 999) / 1000;
}

constexpr u64 kLargestCount = std::numeric_limits<std::int64_t>::max();

const u64 kFrequencies[] = {
    10'000'000,          // current Windows versions
    3'579'545,           // the ACPI power-management timer
    1'193'182,           // the programmable interval timer
    14'318'180,          // the high-precision event timer
    2'400'000'000,       // a processor's time-stamp counter
    2'399'987'654,       // one calibrated to an odd value
    3'914'063'000,       // a faster one
    1'000'000'000,       // nanoseconds
    1'001,               // the smallest frequency on the division-free path
    999'999'999'999'989, // far beyond any machine
};

TEST(CounterMillisecondsTest, EveryMillisecondBeginsAtItsFirstCount) {
  constexpr u64 kTenYearsMs = 10ull * 365 * 24 * 3600 * 1000;
  for (const u64 frequency : kFrequencies) {
    SCOPED_TRACE(frequency);
    const CounterMilliseconds toMs(static_cast<std::int64_t>(frequency));
    std::vector<u64> milliseconds = {1,          2,           3,           999,
                                     1000,       1001,        0x7fffffff,  0x80000000,
                                     0xffffffff, 0x100000000, kTenYearsMs, kTenYearsMs + 1};
    for (u64 ms = 4; ms < 5000; ms += 7) {
      milliseconds.push_back(ms);
    }
    const u64 lastMs = exactMs(kLargestCount, frequency);
    for (u64 back = 0; back < 2000; ++back) {
      milliseconds.push_back(lastMs - back);
    }
    for (const u64 ms : milliseconds) {
      if (ms > lastMs) {
        continue; // beyond the largest count at this frequency
      }
      const u64 first = firstCountOf(ms, frequency);
      ASSERT_LE(first, kLargestCount);
      ASSERT_EQ(exactMs(first, frequency), ms) << "count " << first; // the reference itself
      ASSERT_EQ(toMs(first), ms) << "count " << first;
      ASSERT_EQ(toMs(first - 1), ms - 1) << "count " << first - 1;
      ASSERT_EQ(toMs(first + 1), exactMs(first + 1, frequency)) << "count " << first + 1;
    }
    EXPECT_EQ(toMs(0), 0u);
    EXPECT_EQ(toMs(kLargestCount), lastMs);
  }
}

TEST(CounterMillisecondsTest, RandomCountsOfEveryMagnitudeConvertExactly) {
  u64 state = 0x9e3779b97f4a7c15ull;
  auto next = [&state] { // xorshift64
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (const u64 frequency : kFrequencies) {
    SCOPED_TRACE(frequency);
    const CounterMilliseconds toMs(static_cast<std::int64_t>(frequency));
    for (int i = 0; i < 20000; ++i) {
      const u64 count = (next() & kLargestCount) >> (i % 63); // every magnitude in turn
      ASSERT_EQ(toMs(count), exactMs(count, frequency)) << "count " << count;
    }
  }
}

// No machine reports 1 kHz or less; a failed query reads as 1 Hz. Such
// frequencies take the plain division and stay exact.
TEST(CounterMillisecondsTest, FrequenciesOfAtMostOneKilohertzStayExact) {
  for (const std::int64_t frequency : {1000, 999, 7, 1}) {
    const CounterMilliseconds toMs(frequency);
    for (const u64 count : {u64{0}, u64{1}, u64{6}, u64{999}, u64{1000}, u64{123456789}}) {
      EXPECT_EQ(toMs(count), count * 1000 / static_cast<u64>(frequency))
          << frequency << " Hz, count " << count;
    }
  }
  EXPECT_EQ(CounterMilliseconds(0)(5), 5000u);  // read as 1 Hz
  EXPECT_EQ(CounterMilliseconds(-3)(5), 5000u); // read as 1 Hz
}

// The high half of the 128-bit product, on the pairs where carries cross words.
TEST(CounterMillisecondsTest, HighProductCarriesAcrossWords) {
  const u64 max = std::numeric_limits<u64>::max();
  EXPECT_EQ(highProduct(max, max), max - 1);
  EXPECT_EQ(highProduct(max, 2), 1u);
  EXPECT_EQ(highProduct(0x100000000ull, 0x100000000ull), 1u);
  EXPECT_EQ(highProduct(0xffffffffull, 0xffffffffull), 0u);
  EXPECT_EQ(highProduct(0x1ffffffffull, 0x1ffffffffull), 3u);
  EXPECT_EQ(highProduct(0x8000000000000000ull, 0x8000000000000000ull), 0x4000000000000000ull);
}

} // namespace
} // namespace zav
