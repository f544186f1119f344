// Milliseconds from a counter that ticks at a fixed frequency, without a
// division per reading.
#pragma once

#include <cstdint>

namespace zav {

// The high 64 bits of the 128-bit product a × b. On 32-bit targets from four
// 32 × 32-bit products, which the processor multiplies itself (a 64-bit
// division there would be a call into the runtime library).
constexpr std::uint64_t highProduct(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::uint64_t>((static_cast<Wide>(a) * b) >> 64);
#else
  const std::uint64_t aLow = static_cast<std::uint32_t>(a);
  const std::uint64_t aHigh = a >> 32;
  const std::uint64_t bLow = static_cast<std::uint32_t>(b);
  const std::uint64_t bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t highLow = aHigh * bLow;
  const std::uint64_t lowHigh = aLow * bHigh;
  // The middle column: at most 3 × (2^32 − 1), no overflow.
  const std::uint64_t middle =
      (lowLow >> 32) + static_cast<std::uint32_t>(highLow) + static_cast<std::uint32_t>(lowHigh);
  return aHigh * bHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32);
#endif
}

// Turns counts of a counter with a given frequency (ticks per second) into
// floor(count × 1000 / frequency) milliseconds, exactly, for every count from
// 0 to 2^63 − 1.
//
// The frequency is fixed while the system runs, so its reciprocal is formed
// once: scale = floor(2^64 × 1000 / frequency), which fits in 64 bits for a
// frequency above 1 kHz. A reading then costs one high product, two low
// products and one comparison:
//
//   Let x = count × 1000 / frequency (exact) and q = floor(count × scale / 2^64).
//   From 2^64 × 1000 / frequency − 1 < scale ≤ 2^64 × 1000 / frequency:
//     count × scale / 2^64 ≤ x, so q ≤ floor(x);
//     count × scale / 2^64 > x − count / 2^64 > x − 1, so q ≥ floor(x) − 1.
//   The remainder r = count × 1000 − q × frequency is therefore in
//   [0, 2 × frequency), below 2^64, so computing it modulo 2^64 (the wrapping
//   products) gives it exactly; floor(x) is q + 1 when r ≥ frequency, else q.
//
// A frequency of 1 kHz or less (no machine reports one; a failed query gives
// 1) takes two divisions: whole seconds and the milliseconds of the rest.
class CounterMilliseconds {
public:
  constexpr explicit CounterMilliseconds(std::int64_t ticksPerSecond)
      : frequency(ticksPerSecond > 0 ? static_cast<std::uint64_t>(ticksPerSecond) : 1),
        scale(frequency > 1000 ? reciprocal(frequency) : 0) {}

  constexpr std::uint64_t operator()(std::uint64_t count) const {
    if (scale == 0) {
      return count / frequency * 1000 + count % frequency * 1000 / frequency;
    }
    std::uint64_t ms = highProduct(count, scale);
    const std::uint64_t rest = count * 1000 - ms * frequency;
    if (rest >= frequency) {
      ++ms;
    }
    return ms;
  }

private:
  // floor(2^64 × 1000 / frequency) for a frequency above 1000, by long
  // division one bit at a time: run once per library, so simplicity wins.
  static constexpr std::uint64_t reciprocal(std::uint64_t frequency) {
    std::uint64_t remainder = 1000; // the dividend's high word, already below the frequency
    std::uint64_t quotient = 0;
    for (int bit = 0; bit < 64; ++bit) {
      // remainder < frequency < 2^63: doubling it does not overflow.
      remainder <<= 1;
      quotient <<= 1;
      if (remainder >= frequency) {
        remainder -= frequency;
        quotient |= 1;
      }
    }
    return quotient;
  }

  std::uint64_t frequency;
  std::uint64_t scale;
};

} // namespace zav
