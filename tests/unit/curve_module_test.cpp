// The Curve pin on the engine, on the Float kind: pin 5 picks the progress
// table of each glide when it starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ramp/ramp_float.h"
#include "tests/support/host_fixture.h"
#include "tests/support/reference_glide.h"

namespace zav {
namespace {

using host::HostCall;

class CurveModuleTest : public test::CurveFixture<RampFloat> {
protected:
  // A new module gliding from 0 to 10 over 1000 ms with pin 5 at `curve`;
  // returns the glide's start time.
  std::int64_t glideToTen(std::int32_t curve) {
    host.initialise(*module, false);
    host.setInt(*module, pin::kCurve, curve);
    const std::int64_t start = test::moduleClock().nowMs();
    host.setFloat(*module, pin::kLeft, 10.0f);
    takeCalls();
    return start;
  }
  // The values the module wrote to pin 3 since the last takeCalls.
  std::vector<float> rightWrites() {
    std::vector<float> values;
    for (const HostCall& call : takeCalls()) {
      if (call.operation == gui_host_op::kSetPinValue && call.a == pin::kRight) {
        values.push_back(call.d);
      }
    }
    return values;
  }
};

TEST_F(CurveModuleTest, NewModuleWritesCurveZeroAfterThePassingModeAndGlidingLast) {
  pinCell(pin::kCurve).setInt(3);
  host.initialise(*module, false);
  std::vector<std::int32_t> pinsWritten;
  for (const HostCall& call : takeCalls()) {
    if (call.operation == gui_host_op::kSetPinValue) {
      pinsWritten.push_back(call.a);
    }
  }
  // Pin 6 "Gliding" last: 0 after every other write.
  EXPECT_EQ(pinsWritten, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 3, 6}));
  EXPECT_EQ(pinCell(pin::kCurve).asInt(), 0);
}

// Pin 5's low 16 bits pick the shape; anything outside the list is Linear.
TEST_F(CurveModuleTest, EachCurveValueGlidesWithItsShape) {
  struct Case {
    std::int32_t curve;
    test::ReferenceShape shape;
  };
  const Case cases[] = {
      {0, test::referenceLine},      {1, test::referenceEaseIn},
      {2, test::referenceEaseOut},   {3, test::referenceEaseInOut},
      {5, test::referenceLine},      {-1, test::referenceLine},
      {65536, test::referenceLine},  {65536 + 3, test::referenceEaseInOut},
      {0x7fff, test::referenceLine}, {INT32_MIN + 2, test::referenceEaseOut},
  };
  for (const Case& expected : cases) {
    SCOPED_TRACE(expected.curve);
    const std::int64_t start = glideToTen(expected.curve);
    for (const std::int32_t ms : {1, 250, 500, 777, 999}) {
      tickAt(start, ms);
      EXPECT_EQ(rightWrites(),
                std::vector<float>{test::referenceStep(0.0f, 10.0f, ms, 1000, expected.shape)})
          << ms << " ms";
    }
    tickAt(start, 1001);
    EXPECT_EQ(rightWrites(), std::vector<float>{10.0f});
  }
}

TEST_F(CurveModuleTest, HalfwayEaseInShowsAQuarterAndEaseOutThreeQuarters) {
  const std::int64_t easeIn = glideToTen(1);
  tickAt(easeIn, 500);
  EXPECT_NEAR(rightWrites().at(0), 2.5f, 1e-5);
  const std::int64_t easeOut = glideToTen(2);
  tickAt(easeOut, 500);
  EXPECT_NEAR(rightWrites().at(0), 7.5f, 1e-5);
}

// A change of pin 5 during a glide writes nothing and leaves the glide on its
// own shape; the next glide takes the new curve.
TEST_F(CurveModuleTest, CurveChangeDuringAGlideAppliesFromTheNextGlide) {
  const std::int64_t start = glideToTen(1);
  tickAt(start, 300);
  rightWrites();
  host.setInt(*module, pin::kCurve, 2);
  EXPECT_TRUE(rightWrites().empty());
  tickAt(start, 600);
  EXPECT_EQ(rightWrites(),
            std::vector<float>{test::referenceStep(0.0f, 10.0f, 600, 1000, test::referenceEaseIn)});
  tickAt(start, 1001);
  rightWrites();

  const std::int64_t next = test::moduleClock().nowMs();
  host.setFloat(*module, pin::kLeft, 20.0f);
  tickAt(next, 600);
  EXPECT_EQ(rightWrites(), std::vector<float>{test::referenceStep(10.0f, 10.0f, 600, 1000,
                                                                  test::referenceEaseOut)});
}

TEST_F(CurveModuleTest, LoadedModuleReadsItsCurveWithoutWritingIt) {
  pinCell(pin::kMorphTime).setInt(1000);
  pinCell(pin::kCurve).setInt(3);
  host.initialise(*module, true);
  for (const HostCall& call : takeCalls()) {
    EXPECT_FALSE(call.operation == gui_host_op::kSetPinValue && call.a == pin::kCurve);
  }
  const std::int64_t start = test::moduleClock().nowMs();
  host.setFloat(*module, pin::kLeft, 10.0f);
  takeCalls();
  tickAt(start, 250);
  EXPECT_EQ(rightWrites(), std::vector<float>{test::referenceStep(0.0f, 10.0f, 250, 1000,
                                                                  test::referenceEaseInOut)});
}

} // namespace
} // namespace zav
