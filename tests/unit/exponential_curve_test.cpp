// The Exponential curve (pin 5 value 4) on the Float and Int kinds: a glide
// between two finite, non-zero numbers of one sign moves by equal ratios in
// equal times; every other glide falls back to Linear. And the exp and log it
// uses, which are the modules' own so that every build writes the same bits.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "ramp/ramp_float.h"
#include "ramp/ramp_int.h"
#include "ramp/ratio_glide.h"
#include "tests/support/host_fixture.h"
#include "tests/support/reference_glide.h"

namespace zav {
namespace {

using host::HostCall;

constexpr std::int32_t kExponential = 4;

// One Curve module object of a kind, its pin 5 at Exponential.
template <class Kind> class CurveObjectFixture : public test::HostFixture {
protected:
  using Value = typename Kind::Value;

  CurveObjectFixture() { make(kCurveModuleOf<Kind>); }

  void make(ModuleExtras extras) {
    auto* object = new Kind(&host::ReferenceHost::callback, 0, extras);
    module = &host.adopt(object->record(),
                         {PinDataType::Int, PinDataType::Int, Kind::kValueType, Kind::kValueType,
                          PinDataType::List, PinDataType::List, PinDataType::Bool});
    host.initialise(*module, false);
    host.setInt(*module, pin::kCurve, kExponential);
  }

  // A glide from `from` to `to`, whatever the last glide went to: the module
  // is loaded afresh with an unused value on both sides, then shows `from` on
  // the right and sees `to` on the left. Returns the glide's start.
  std::int64_t glide(Value from, Value to) {
    constexpr Value unused = 12345;
    store(pin::kLeft, unused);
    store(pin::kRight, unused);
    host.initialise(*module, true);
    store(pin::kRight, from);
    const std::int64_t start = test::moduleClock().nowMs();
    if constexpr (std::is_same_v<Value, float>) {
      host.setFloat(*module, pin::kLeft, to);
    } else {
      host.setInt(*module, pin::kLeft, to);
    }
    takeCalls();
    return start;
  }
  void store(std::int32_t side, Value value) {
    if constexpr (std::is_same_v<Value, float>) {
      pinCell(side).setFloat(value);
    } else {
      pinCell(side).setInt(value);
    }
  }

  // The one write to pin 3 of a tick `ms` after `start`.
  HostCall stepAt(std::int64_t start, std::int64_t ms) {
    tickAt(start, ms);
    std::vector<HostCall> writes;
    for (const HostCall& call : takeCalls()) {
      if (call.operation == gui_host_op::kSetPinValue && call.a == pin::kRight) {
        writes.push_back(call);
      }
    }
    EXPECT_EQ(writes.size(), 1u) << ms << " ms";
    return writes.empty() ? HostCall{} : writes[0];
  }
};

using ExponentialFloatTest = CurveObjectFixture<RampFloat>;

// The examples a user checks by ear: an octave in each third of the time.
TEST_F(ExponentialFloatTest, MovesByEqualRatiosInEqualTimes) {
  std::int64_t start = glide(100.0f, 400.0f);
  EXPECT_NEAR(stepAt(start, 500).d, 200.0f, 200.0f * 1e-6f);
  start = glide(110.0f, 880.0f);
  EXPECT_NEAR(stepAt(start, 333).d, 220.0f, 0.5f);
  EXPECT_NEAR(stepAt(start, 667).d, 440.0f, 0.5f);
  // Downward and below zero the same: halfway from -1 to -0.25 is -0.5.
  start = glide(-1.0f, -0.25f);
  EXPECT_NEAR(stepAt(start, 500).d, -0.5f, 1e-6f);
}

// Only a glide between finite, non-zero ends of one sign that differ has a
// ratio; every other one is exactly the Linear glide, overflow mend included.
TEST_F(ExponentialFloatTest, FallsBackToLinearWithoutARatio) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float from, to;
  };
  const Case cases[] = {{0.0f, 100.0f}, {100.0f, 0.0f}, {-0.0f, 5.0f},      {-4.0f, 4.0f},
                        {3.0f, -1e-3f}, {1.0f, inf},    {-inf, -2.0f},      {-3e38f, 3e38f},
                        {7.0f, 7.0f},   {-1.5f, -1.5f}, {FLT_MAX, -FLT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
    const std::int64_t start = glide(c.from, c.to);
    const double difference = static_cast<double>(c.to) - c.from;
    const auto delta = static_cast<float>(difference);
    for (const std::int32_t ms : {1, 250, 500, 999}) {
      const double progress = test::referenceProgress(ms, 1000);
      // Linear's overflow mend: the difference in double precision where the
      // single-precision one overflowed, the start from or to an infinity.
      float linear = static_cast<float>(c.from + progress * delta);
      if (std::isinf(delta)) {
        linear =
            std::isfinite(difference) ? static_cast<float>(c.from + progress * difference) : c.from;
      }
      const float step = stepAt(start, ms).d;
      EXPECT_EQ(std::memcmp(&step, &linear, sizeof step), 0) << ms << " ms: " << step;
    }
  }
}

// Tiny and huge ends: every step finite and between the ends, the last one
// (progress 1) the target.
TEST_F(ExponentialFloatTest, StaysBetweenItsEndsAtTheEdgesOfTheRange) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    float from, to;
  };
  const Case cases[] = {{tiny, FLT_MAX},  {FLT_MAX, tiny},   {-tiny, -FLT_MAX}, {1e-40f, 3e-39f},
                        {FLT_MAX, 3e38f}, {-FLT_MIN, -tiny}, {tiny, 2 * tiny},  {1.0f, 1.0000001f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
    const std::int64_t start = glide(c.from, c.to);
    const float low = std::fmin(c.from, c.to);
    const float high = std::fmax(c.from, c.to);
    for (std::int32_t ms = 0; ms <= 1000; ms += 37) {
      const float step = stepAt(start, ms).d;
      EXPECT_TRUE(step >= low && step <= high) << ms << " ms: " << step;
    }
    EXPECT_EQ(stepAt(start, 1000).d, c.to);
  }
}

// A pass-through leaves the ratio and makes both ends the value passed: the
// glide shows it until the finish.
TEST_F(ExponentialFloatTest, APassDuringTheGlideShowsThePassedValue) {
  host.setInt(*module, pin::kPassingMode, 1); // L+>R & L<-R
  const std::int64_t start = glide(100.0f, 1600.0f);
  EXPECT_NEAR(stepAt(start, 500).d, 400.0f, 1e-3f);
  host.setFloat(*module, pin::kRight, 55.0f);
  takeCalls();
  EXPECT_EQ(stepAt(start, 750).d, 55.0f);
  EXPECT_EQ(stepAt(start, 1001).d, 55.0f);
}

// The curve in force when a glide starts: a change to Exponential during a
// Linear glide waits for the next glide, and a module without it in its list
// glides Linear on value 4.
TEST_F(ExponentialFloatTest, KeepsTheCurveOfItsStartAndOnlyWhereListed) {
  pinCell(pin::kCurve).setInt(0);
  std::int64_t start = glide(100.0f, 400.0f);
  host.setInt(*module, pin::kCurve, kExponential);
  EXPECT_EQ(stepAt(start, 500).d, test::referenceStep(100.0f, 300.0f, 500, 1000));
  start = glide(100.0f, 400.0f);
  EXPECT_NEAR(stepAt(start, 500).d, 200.0f, 2e-4f);

  make(ModuleExtras{CurveList::Eases, true}); // the list of the Text and List kinds
  start = glide(100.0f, 400.0f);
  EXPECT_EQ(stepAt(start, 500).d, test::referenceStep(100.0f, 300.0f, 500, 1000));
}

using ExponentialIntTest = CurveObjectFixture<RampInt>;

// Int rounds the single-precision step as its straight step does; the ratio is
// that of the ends as stored, so 2^24 + 1 to 2^24 (equal in single precision)
// is Linear.
TEST_F(ExponentialIntTest, RoundsTheRatioStepAndTakesTheStoredEnds) {
  std::int64_t start = glide(100, 400);
  EXPECT_EQ(stepAt(start, 500).b, 200);
  EXPECT_EQ(stepAt(start, 250).b, 141); // 100 × 4^0.25 = 141.42…
  EXPECT_EQ(stepAt(start, 1001).b, 400);
  start = glide(-3, -300); // -3 × 100^0.75 = -94.87…
  EXPECT_EQ(stepAt(start, 750).b, -95);

  start = glide(16777217, 16777216); // both 2^24 in single precision: Linear
  EXPECT_EQ(stepAt(start, 500).b, 16777216);
  start = glide(5, -7); // across 0: Linear, 5 - 6 = -1
  EXPECT_EQ(stepAt(start, 500).b, roundHalfUp(test::referenceStep(5.0f, -12.0f, 500, 1000)));
}

// The modules' exp and log against the C library's in extended precision,
// where the build has it: within one unit in the last place of a double.
TEST(RatioExpLogTest, AreWithinOneUnitInTheLastPlace) {
  if (LDBL_MANT_DIG <= DBL_MANT_DIG) {
    GTEST_SKIP() << "no wider type to hold the exact values";
  }
  const auto ulpsOff = [](double got, long double exact) {
    const double rounded = static_cast<double>(exact);
    const double ulp = std::nextafter(std::fabs(rounded), std::numeric_limits<double>::infinity()) -
                       std::fabs(rounded);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
  };
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  double worstExp = 0.0;
  double worstLog = 0.0;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double u = static_cast<double>(state >> 11) * 0x1p-53;
    // Arguments an exponential glide meets: progress × log of a float ratio.
    const double x = (u - 0.5) * 400.0;
    worstExp = std::fmax(worstExp, ulpsOff(ratioExp(x), std::exp(static_cast<long double>(x))));
    const double q = std::ldexp(0.5 + u, static_cast<int>(state % 1200) - 600);
    worstLog = std::fmax(worstLog, ulpsOff(ratioLog(q), std::log(static_cast<long double>(q))));
  }
  EXPECT_LT(worstExp, 1.0);
  EXPECT_LT(worstLog, 1.0);
  EXPECT_EQ(ratioExp(0.0), 1.0);
  EXPECT_EQ(ratioLog(1.0), 0.0);
  EXPECT_EQ(ratioExp(800.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ratioExp(-800.0), 0.0);
  EXPECT_TRUE(std::isnan(ratioLog(-1.0)));
  EXPECT_EQ(ratioLog(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_NEAR(ratioLog(std::numeric_limits<double>::denorm_min()), -744.44007192138126, 1e-12);
}

} // namespace
} // namespace zav
