// The fuzz harness's glide model against the glide examples worked out by
// hand from the documented arithmetic. The model is the fuzzers' second
// opinion on every value a module writes: a model that drifted would either
// miss faults or report false ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/glide_model.h"

namespace zav::fuzz {
namespace {

using host::GlideRule;

PinCell number(PinDataType type, std::int32_t value) {
  PinCell cell;
  cell.type = type;
  cell.setInt(value);
  return cell;
}

PinCell real(float value) {
  PinCell cell;
  cell.type = PinDataType::Float;
  cell.setFloat(value);
  return cell;
}

PinCell text(const std::string& value) {
  PinCell cell;
  cell.type = PinDataType::Text;
  cell.text = value;
  return cell;
}

// An initialised module with this Morph Time.
GlideTiming timingOf(std::int32_t morphTimeMs) {
  GlideTiming timing;
  timing.applyMorphTime(morphTimeMs);
  timing.fillTable();
  return timing;
}

struct TickCase {
  const char* what;
  GlideRule rule;
  PinCell from;
  PinCell to;
  std::int32_t morphTimeMs;
  std::int32_t elapsedMs;
  std::optional<PinCell> writes; // nothing: the tick finishes the glide
};

class GlideTick : public ::testing::TestWithParam<TickCase> {};

TEST_P(GlideTick, WritesWhatTheArithmeticGives) {
  const TickCase& c = GetParam();
  const auto model = makeKindModel(c.rule);
  model->startGlide(c.from, c.to);
  const std::optional<PinCell> step = model->step(timingOf(c.morphTimeMs), c.elapsedMs);
  ASSERT_EQ(step.has_value(), c.writes.has_value()) << c.what;
  if (step) {
    EXPECT_TRUE(sameWrite(*step, *c.writes)) << c.what << ": " << step->bits << " " << step->text
                                             << " vs " << c.writes->bits << " " << c.writes->text;
  }
}

const PinCell kFalse = number(PinDataType::Bool, 0);
const PinCell kTrue = number(PinDataType::Bool, 1);

INSTANTIATE_TEST_SUITE_P(
    Examples, GlideTick,
    ::testing::Values(
        // Float, 0 to 10 over 1000 ms: 1000 ms is 1.0000000474974513 s, the
        // Morph Time 1.0 s once rounded, so 1000 ms still steps.
        TickCase{"float at 0 ms", GlideRule::StraightLine, real(0), real(10), 1000, 0, real(0)},
        TickCase{"float at 250 ms", GlideRule::StraightLine, real(0), real(10), 1000, 250,
                 real(std::nextafter(2.5f, 3.0f))},
        TickCase{"float at 500 ms", GlideRule::StraightLine, real(0), real(10), 1000, 500,
                 real(std::nextafter(5.0f, 6.0f))},
        TickCase{"float at 1000 ms", GlideRule::StraightLine, real(0), real(10), 1000, 1000,
                 real(10)},
        TickCase{"float at 1001 ms", GlideRule::StraightLine, real(0), real(10), 1000, 1001,
                 std::nullopt},
        TickCase{"float, Morph Time 0, same millisecond", GlideRule::StraightLine, real(0),
                 real(10), 0, 0, std::nullopt},
        TickCase{"float, negative Morph Time", GlideRule::StraightLine, real(0), real(10), -5, 1,
                 std::nullopt},
        // A difference beyond single precision: the step between finite ends
        // comes from the difference in double precision (progress 0x1.000002p-1
        // at 500 ms); from or to an infinity the start shows until the finish.
        TickCase{"float -3e38 to 3e38 at 500 ms", GlideRule::StraightLine, real(-3e38f),
                 real(3e38f), 1000, 500, real(0x1.c363ccp+104f)},
        TickCase{"float infinity to 0 at 500 ms", GlideRule::StraightLine,
                 real(std::numeric_limits<float>::infinity()), real(0), 1000, 500,
                 real(std::numeric_limits<float>::infinity())},
        TickCase{"float 1 to -infinity at 500 ms", GlideRule::StraightLine, real(1),
                 real(-std::numeric_limits<float>::infinity()), 1000, 500, real(1)},
        // The test-only falling Float keeps the plain arithmetic.
        TickCase{"falling float 3e38 to -3e38 at 500 ms", GlideRule::DownwardOnly, real(3e38f),
                 real(-3e38f), 1000, 500, real(-std::numeric_limits<float>::infinity())},
        // The test-only falling Float: down as a Float, up at once.
        TickCase{"falling float down at 500 ms", GlideRule::DownwardOnly, real(10), real(0), 1000,
                 500, real(std::nextafter(5.0f, 4.0f))},
        TickCase{"falling float up at 250 ms", GlideRule::DownwardOnly, real(0), real(10), 1000,
                 250, real(10)},
        TickCase{"int at 500 ms", GlideRule::WholeNumbers, number(PinDataType::Int, 0),
                 number(PinDataType::Int, 10), 1000, 500, number(PinDataType::Int, 5)},
        TickCase{"int at 1000 ms", GlideRule::WholeNumbers, number(PinDataType::Int, 0),
                 number(PinDataType::Int, 10), 1000, 1000, number(PinDataType::Int, 10)},
        // Bool switches after 2047/4095 of the Morph Time and finishes at it.
        TickCase{"bool at 499 ms", GlideRule::HalfwaySwitch, kFalse, kTrue, 1000, 499, kFalse},
        TickCase{"bool at 500 ms", GlideRule::HalfwaySwitch, kFalse, kTrue, 1000, 500, kTrue},
        TickCase{"bool at 999 ms", GlideRule::HalfwaySwitch, kFalse, kTrue, 1000, 999, kTrue},
        TickCase{"bool at 1000 ms", GlideRule::HalfwaySwitch, kFalse, kTrue, 1000, 1000,
                 std::nullopt},
        TickCase{"bool over 2000 ms at 999 ms", GlideRule::HalfwaySwitch, kFalse, kTrue, 2000, 999,
                 kFalse},
        TickCase{"bool over 2000 ms at 1000 ms", GlideRule::HalfwaySwitch, kFalse, kTrue, 2000,
                 1000, kTrue},
        TickCase{"bool over 4095 ms at 2046 ms", GlideRule::HalfwaySwitch, kFalse, kTrue, 4095,
                 2046, kFalse},
        TickCase{"bool over 4095 ms at 2047 ms", GlideRule::HalfwaySwitch, kFalse, kTrue, 4095,
                 2047, kTrue},
        TickCase{"bool, Morph Time 0, same millisecond", GlideRule::HalfwaySwitch, kFalse, kTrue, 0,
                 0, kFalse},
        TickCase{"bool, Morph Time 0, a millisecond later", GlideRule::HalfwaySwitch, kFalse, kTrue,
                 0, 1, std::nullopt},
        // Progress about 0.25: 25 × 0.25 = 6.25 gives 'g'.
        TickCase{"text a to z at a quarter", GlideRule::CharacterCodes, text("a"), text("z"), 4000,
                 1000, text("g")},
        // Progress about 0.01: the filler 31 rises to the space.
        TickCase{"text ab to abcd early", GlideRule::CharacterCodes, text("ab"), text("abcd"), 1000,
                 10, text("ab  ")},
        TickCase{"text ab to abcd at the start", GlideRule::CharacterCodes, text("ab"),
                 text("abcd"), 1000, 0, text("ab")}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(GlideFinish, IntEndsOnTheSinglePrecisionTargetWithinTheInt32Range) {
  const auto model = makeKindModel(GlideRule::WholeNumbers);
  model->startGlide(number(PinDataType::Int, 0), number(PinDataType::Int, (1 << 24) + 1));
  EXPECT_EQ(model->finish().asInt(), 1 << 24);
  model->startGlide(number(PinDataType::Int, 0), number(PinDataType::Int, 2147483647));
  EXPECT_EQ(model->finish().asInt(), 2147483647); // held as 2^31
  // A pass-through writes the int32 itself and becomes the glide's end.
  EXPECT_EQ(model->passedOn(number(PinDataType::Int, (1 << 24) + 1)).asInt(), (1 << 24) + 1);
  model->pass(number(PinDataType::Int, 7));
  EXPECT_EQ(model->finish().asInt(), 7);
}

TEST(GlideFinish, TextEndsOnTheExactTargetAndAPassKeepsTheCodes) {
  const auto model = makeKindModel(GlideRule::CharacterCodes);
  model->startGlide(text("aaaa"), text("zz\tz"));
  EXPECT_EQ(model->finish().text, "zz\tz");
  model->pass(text("q"));
  EXPECT_EQ(model->finish().text, "q");
  // The steps go on with the old glide's codes.
  EXPECT_EQ(model->step(timingOf(1000), 0)->text, "aaaa");
}

TEST(ListItems, NumberItemsAsTheListTextSays) {
  const std::vector<std::pair<std::string, std::vector<std::int16_t>>> cases = {
      {"Off,Low,High", {0, 1, 2}},
      {"a,b=10,c,d=-1,e", {0, 10, 11, -1, 0}},
      {"a,,b,", {0, 1}},
      {"=5,b", {0, 1}},
      {"x=0x10,y=010,z=08", {16, 8, 0}},
      {"a= +7,b=0x,c=99999999999", {7, 0, -1}}, // 2147483647's low 16 bits
      {"big=70000", {4464}},
      {"", {}},
  };
  for (const auto& [list, values] : cases) {
    EXPECT_EQ(listItemValues(list), values) << list;
  }
}

TEST(ListGlide, WalksThePositionsAndEndsOnTheTarget) {
  const auto model = makeKindModel(GlideRule::ListItems);
  model->setListText(ListTextAnswer{u"p0,p1=10,p2=20,p3=30,p4=40", 1000, u'\0', false});
  model->startGlide(number(PinDataType::List, 0), number(PinDataType::List, 40));
  const GlideTiming timing = timingOf(1000);
  // Position 1 from progress 0.125 on (about 125 ms of 1000).
  EXPECT_EQ(model->step(timing, 120)->asInt(), 0);
  EXPECT_EQ(model->step(timing, 130)->asInt(), 10);
  EXPECT_EQ(model->step(timing, 1000)->asInt(), 40);
  EXPECT_EQ(model->finish().asInt(), 40);
  // A value that is no item heads for -1, which ends on the first item.
  model->startGlide(number(PinDataType::List, 20), number(PinDataType::List, 5));
  EXPECT_EQ(model->finish().asInt(), 0);
}

TEST(ReceivedListText, ReadsWhatTheHostLeftInTheBuffer) {
  // Filled up to the capacity without a terminator, narrowed within it.
  EXPECT_EQ(receivedListText({u"a,b", 10, u'x', false}), "a,bxxxxxx");
  // Cut after the last whole character: U+FFFD for a lone surrogate takes 3 bytes.
  EXPECT_EQ(receivedListText({std::u16string(u"ab") + char16_t{0xD800}, 5, u'\0', false}), "ab");
  EXPECT_EQ(receivedListText({u"abcdef", 4, u'\0', true}), "abc");
  EXPECT_EQ(receivedListText({u"ab", 4, u'\0', false}), "ab");
}

// The four curves on a Float glide from 0 to 10 over 1000 ms, worked out from
// x = i × k and each shape's formula; any other value of pin 5 is Linear.
TEST(GlideCurve, EachCurveGivesItsShapesSteps) {
  struct Case {
    std::int32_t curvePin;
    float at250, at500, at750;
  };
  const Case cases[] = {
      {1, 0x1.40000ap-1f, 0x1.400008p+1f, 0x1.680008p+2f},
      {2, 0x1.180002p+2f, 0x1.e00002p+2f, 0x1.2cp+3f},
      {3, 0x1.90000ap+0f, 0x1.400002p+2f, 0x1.0e0002p+3f},
      {65536 + 2, 0x1.180002p+2f, 0x1.e00002p+2f, 0x1.2cp+3f},
      {4, 0x1.400002p+1f, 0x1.400002p+2f, 0x1.e00004p+2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.curvePin);
    GlideTiming timing = timingOf(1000);
    timing.selectCurve(c.curvePin);
    const auto model = makeKindModel(GlideRule::StraightLine);
    model->startGlide(real(0), real(10));
    const std::pair<std::int32_t, float> steps[] = {{250, c.at250}, {500, c.at500}, {750, c.at750}};
    for (const auto& [ms, value] : steps) {
      EXPECT_TRUE(sameWrite(*model->step(timing, ms), real(value))) << ms << " ms";
    }
    EXPECT_TRUE(sameWrite(*model->step(timing, 1000), real(10)));
    EXPECT_FALSE(model->step(timing, 1001).has_value());
  }
}

// Exponential on the kinds that glide by ratio: the examples worked by hand
// (100 to 400 shows 200 halfway, 110 to 880 an octave each third), Int
// rounding the same steps, and ends without a ratio gliding Linear.
TEST(GlideCurve, ExponentialMovesByRatioBetweenEndsThatHaveOne) {
  GlideTiming timing = timingOf(1000);
  timing.selectCurve(4, true);
  ASSERT_TRUE(timing.exponential());
  const auto floats = makeKindModel(GlideRule::StraightLine);
  floats->selectExponential(true);
  floats->startGlide(real(100), real(400));
  EXPECT_NEAR(floats->step(timing, 500)->asFloat(), 200.0f, 2e-4f);
  floats->startGlide(real(110), real(880));
  EXPECT_NEAR(floats->step(timing, 333)->asFloat(), 220.0f, 0.5f);
  EXPECT_NEAR(floats->step(timing, 667)->asFloat(), 440.0f, 0.5f);
  floats->startGlide(real(-4), real(4)); // across 0: Linear, 0 halfway
  EXPECT_NEAR(floats->step(timing, 500)->asFloat(), 0.0f, 1e-5f);
  floats->startGlide(real(0), real(8)); // from 0: Linear
  EXPECT_NEAR(floats->step(timing, 250)->asFloat(), 2.0f, 1e-5f);

  const auto ints = makeKindModel(GlideRule::WholeNumbers);
  ints->selectExponential(true);
  ints->startGlide(number(PinDataType::Int, 100), number(PinDataType::Int, 400));
  EXPECT_EQ(ints->step(timing, 500)->asInt(), 200);
  EXPECT_EQ(ints->step(timing, 250)->asInt(), 141);

  // Value 4 on a module whose list ends at Ease In-Out is Linear.
  GlideTiming fourCurves = timingOf(1000);
  fourCurves.selectCurve(4, false);
  EXPECT_FALSE(fourCurves.exponential());
}

} // namespace
} // namespace zav::fuzz
