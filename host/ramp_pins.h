// The pins of every ramp module, as a host numbers them: what the host, the
// tool, the fuzzers and the tests drive a module by. The modules number them
// on their own side (ramp/ramp_module.h); the validator's pin table checks
// that the two agree.
#pragma once

#include <cstdint>

namespace zav::host::ramp_pin {
inline constexpr std::int32_t kTicker = 0;
inline constexpr std::int32_t kMorphTime = 1;
inline constexpr std::int32_t kLeft = 2;
inline constexpr std::int32_t kRight = 3;
inline constexpr std::int32_t kPassingMode = 4;
inline constexpr std::int32_t kCount = 5;
inline constexpr std::int32_t kCurve = 5;   // Curve modules only
inline constexpr std::int32_t kGliding = 6; // Curve modules whose manifest row says so
inline constexpr std::int32_t kCurveModuleCount = 6;
inline constexpr std::int32_t kGlidingModuleCount = 7;
} // namespace zav::host::ramp_pin
