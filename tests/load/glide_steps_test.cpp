// Every step of every deliverable held against the glide model: each built
// library glides through a small table of glides of its kind of value
// (fractional values, near-halves, both signs, a retarget while a glide runs,
// each curve of a Curve module and a curve change during a glide; for
// Exponential, ratios up and down, a negative pair, tiny and huge ends and
// every end that makes the glide Linear), and the model of
// fuzz/glide_model.h, which shares no code with ramp/, judges every value the
// module writes and every write of a Curve module's pin 6 "Gliding". The kind the model follows is
// the one the module's manifest row names in host/value_kinds.h, so a row that names another kind's
// glide rule fails here too.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/glide_oracle.h"
#include "host/ramp_pins.h"
#include "host/value_kinds.h"
#include "modules/deliverables.h"
#include "tests/support/host_fixture.h"

namespace zav::manifest {
// A deliverable in test names and messages, by its file (deliverable_test.cpp).
std::ostream& operator<<(std::ostream& out, const Deliverable& deliverable);
} // namespace zav::manifest

namespace zav {
namespace {

using host::ValueForm;
using manifest::Deliverable;

using namespace host::ramp_pin; // the pins of a ramp module
constexpr std::int32_t kGlideMs = 100;
constexpr std::int32_t kExponential = host::kExponentialCurve;

// A value of any form: a number for Float, Int, Bool and List (an item's
// value), a text for Text.
struct Value {
  double number;
  const char* text;
};

// One glide of the table: from what the destination shows to `to`; with a
// retarget, the source changes to it `retargetAtMs` into the glide
// (kBeforeAnyTick: at its start, so that the destination still shows the
// glide's start).
struct Glide {
  Value to;
  std::int32_t retargetAtMs;
  Value retarget;
};
constexpr std::int32_t kBeforeAnyTick = -1;

// The List module's items: values of both signs, in no order.
const std::u16string kListText = u"a,b=-3,c=5,d=2,e=-1";

std::vector<Glide> glidesOf(ValueForm form) {
  switch (form) {
  case ValueForm::Float:
    return {{{10.5, nullptr}, 0, {}},
            {{-3.25, nullptr}, 0, {}},
            {{0.1f, nullptr}, 40, {-7.3f, nullptr}},
            {{1e-3f, nullptr}, 0, {}},
            {{-16777217.0, nullptr}, 0, {}}};
  case ValueForm::Int:
    // From 0 to 1 and from 1 to -2 many steps lie at or next to a half.
    return {{{1, nullptr}, 0, {}},
            {{-2, nullptr}, 0, {}},
            {{7, nullptr}, 55, {-1000, nullptr}},
            {{16777219, nullptr}, 0, {}},
            {{-5, nullptr}, 0, {}}};
  case ValueForm::Bool:
    return {{{1, nullptr}, 0, {}}, {{0, nullptr}, 0, {}}, {{1, nullptr}, 60, {0, nullptr}}};
  case ValueForm::Text:
    return {{{0, "world"}, 0, {}},
            {{0, "Zebra! ~"}, 0, {}},
            {{0, ""}, 30, {0, "abc\xc3\xa9"}},
            {{0, "a"}, 0, {}}};
  case ValueForm::List:
    break;
  }
  return {{{5, nullptr}, 0, {}},
          {{-3, nullptr}, 0, {}},
          {{2, nullptr}, 45, {-1, nullptr}},
          {{0, nullptr}, 0, {}}};
}

// The glides of an Exponential run of the kinds that glide by ratio: each goes
// from where the one before ended. Ratios up and down, a retarget, a negative
// pair, tiny and huge ends; and each end that makes the glide Linear: across
// 0, to 0, from 0, to and from an infinity or a NaN, and the same value (the
// destination still showing the start when the source changes back to it, or
// two int32s one single-precision number).
std::vector<Glide> ratioGlidesOf(ValueForm form) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (form == ValueForm::Int) {
    return {{{100, nullptr}, 0, {}},
            {{1600, nullptr}, 0, {}},
            {{3, nullptr}, 30, {1000, nullptr}},
            {{-5, nullptr}, 0, {}},
            {{-2000000000, nullptr}, 0, {}},
            {{0, nullptr}, 0, {}},
            {{7, nullptr}, 0, {}},
            {{16777217, nullptr}, 0, {}},
            {{16777216, nullptr}, 0, {}},
            {{2147483647, nullptr}, 0, {}},
            {{1, nullptr}, kBeforeAnyTick, {2147483647, nullptr}}};
  }
  return {{{100, nullptr}, 0, {}},
          {{1600, nullptr}, 0, {}},
          {{110, nullptr}, 40, {880, nullptr}},
          {{-3, nullptr}, 0, {}},
          {{static_cast<double>(-1e-40f), nullptr}, 0, {}},
          {{-3e38, nullptr}, 0, {}},
          {{0, nullptr}, 0, {}},
          {{2.5, nullptr}, 0, {}},
          {{inf, nullptr}, 0, {}},
          {{static_cast<double>(std::numeric_limits<float>::denorm_min()), nullptr}, 0, {}},
          {{static_cast<double>(std::numeric_limits<float>::max()), nullptr}, 0, {}},
          {{-0.75, nullptr},
           kBeforeAnyTick,
           {static_cast<double>(std::numeric_limits<float>::max()), nullptr}},
          {{nan, nullptr}, 0, {}},
          {{7, nullptr}, 0, {}}};
}

class GlideStepsTest : public test::LoadedFixture,
                       public ::testing::WithParamInterface<Deliverable> {
protected:
  void SetUp() override {
    kind = host::valueKindOfModule(GetParam().moduleName);
    ASSERT_NE(kind, nullptr) << "no row of host/value_kinds.h for " << GetParam().kind;
    load(GetParam().file);
    host.options.logCalls = false;
  }

  void setSide(std::int32_t side, const Value& value) {
    switch (kind->form) {
    case ValueForm::Float:
      host.setFloat(*module, side, static_cast<float>(value.number));
      break;
    case ValueForm::Text:
      host.setText(*module, side, value.text);
      break;
    default:
      host.setInt(*module, side, static_cast<std::int32_t>(value.number));
      break;
    }
  }

  // Runs the glide table on a new instance with pin 5 at `curve` (a Curve
  // module only), ticking every millisecond until each glide ends; when
  // `curveChange` is set, pin 5 changes to it halfway through every glide.
  void glideTable(std::int32_t curve, std::int32_t curveChange) {
    if (kind->form == ValueForm::List) {
      host.setListText(*module, kRight, kListText);
    }
    host.initialise(*module, false);
    host.setInt(*module, kMorphTime, kGlideMs);
    if (GetParam().curvePin) {
      host.setInt(*module, kCurve, curve);
    }
    const bool byRatio = GetParam().exponentialCurve && (curve & 0xffff) == kExponential;
    for (const Glide& glide : byRatio ? ratioGlidesOf(kind->form) : glidesOf(kind->form)) {
      const std::int64_t start = test::moduleClock().nowMs();
      setSide(kLeft, glide.to);
      if (glide.retargetAtMs == kBeforeAnyTick) {
        setSide(kLeft, glide.retarget);
      }
      for (std::int64_t ms = 1; module->tickerRunning && ms <= 3 * kGlideMs; ++ms) {
        if (glide.retargetAtMs == ms) {
          setSide(kLeft, glide.retarget);
        }
        if (GetParam().curvePin && curveChange >= 0 && ms == kGlideMs / 2) {
          host.setInt(*module, kCurve, curveChange);
        }
        tickAt(start, ms);
      }
      EXPECT_FALSE(module->tickerRunning) << "a glide did not end";
    }
  }

  const host::ValueKind* kind = nullptr;
};

TEST_P(GlideStepsTest, EveryValueWrittenIsTheModelsValue) {
  fuzz::GlideOracle oracle(host, kind, GetParam().exponentialCurve);
  struct Run {
    std::int32_t curve;
    std::int32_t curveChange; // -1: none
  };
  std::vector<Run> runs{{0, -1}};
  if (GetParam().curvePin) {
    // Exponential (4) is Linear on a module whose list ends before it.
    runs = {{0, -1},
            {1, -1},
            {2, -1},
            {3, -1},
            {65536 + 1, 2},
            {7, 3},
            {3, 0},
            {kExponential, -1},
            {65536 + kExponential, 1},
            {2, kExponential}};
  }
  for (const Run& run : runs) {
    SCOPED_TRACE(::testing::Message()
                 << "curve " << run.curve << ", changed to " << run.curveChange << " halfway");
    glideTable(run.curve, run.curveChange);
  }
  for (const std::string& fault : oracle.faults()) {
    ADD_FAILURE() << fault;
  }
  // Every glide was judged: no step went by unseen.
  EXPECT_EQ(oracle.unjudgedTicks(), 0);
  EXPECT_GT(oracle.judgedWrites(), static_cast<long>(runs.size()) * 3 * kGlideMs / 2);
  // No step of these glides lies so near a rounding boundary that the model
  // takes either side: each is pinned to one value, so every build that
  // passes writes the same bits.
  EXPECT_EQ(oracle.stepsWithinRounding(), 0);
  if (GetParam().glidingPin) {
    EXPECT_GT(oracle.judgedGlidingWrites(), static_cast<long>(runs.size()) * 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, GlideStepsTest, ::testing::ValuesIn(manifest::kDeliverables),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace zav
