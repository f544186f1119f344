// A glide's progress and step value computed from the stated arithmetic, apart
// from the engine, for tests to hold the modules against.
#pragma once

#include <cmath>
#include <cstdint>

namespace zav::test {

// The shapes of the Curve modules' tables, as functions of x = i × k.
inline double referenceLine(double x) { return x; }
inline double referenceEaseIn(double x) { return x * x; }
inline double referenceEaseOut(double x) { return x * (2.0 - x); }
inline double referenceEaseInOut(double x) { return x * x * (3.0 - 2.0 * x); }
using ReferenceShape = double (*)(double x);

// The progress a tick step `elapsedMs` after the glide start reads from the
// table of `shape` under a Morph Time of `morphTimeMs`.
inline float referenceProgress(std::int32_t elapsedMs, std::int32_t morphTimeMs,
                               ReferenceShape shape = referenceLine) {
  const double seconds = elapsedMs * static_cast<double>(0.001f);
  const float rate = static_cast<float>(1000.0 / morphTimeMs);
  const float position = static_cast<float>(seconds * rate * 4095);
  std::int32_t index =
      static_cast<std::int32_t>(std::nearbyint(position - static_cast<double>(0.4999999f))) & 4095;
  const float fraction = static_cast<float>(position - static_cast<double>(index));
  if (position > 4095) {
    index = 4095;
  }
  const double k = static_cast<float>(1.0 / 4095);
  auto entry = [&](std::int32_t i) { return i >= 4095 ? 1.0f : static_cast<float>(shape(i * k)); };
  return static_cast<float>((1.0 - fraction) * entry(index) +
                            static_cast<double>(fraction) * entry(index + 1));
}

// The single-precision value of that tick step on a glide from `start` by `delta`.
inline float referenceStep(float start, float delta, std::int32_t elapsedMs,
                           std::int32_t morphTimeMs, ReferenceShape shape = referenceLine) {
  return static_cast<float>(
      start + static_cast<double>(referenceProgress(elapsedMs, morphTimeMs, shape)) * delta);
}

} // namespace zav::test
