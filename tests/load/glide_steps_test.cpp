// Every step of every deliverable held against the glide model: each built
// library glides through a small table of glides of its kind of value
// (fractional values, near-halves, both signs, a retarget while a glide runs,
// each curve of a Curve module and a curve change during a glide), and the
// model of fuzz/glide_model.h, which shares no code with ramp/, judges every
// value the module writes. The kind the model follows is the one the
// module's manifest row names in host/value_kinds.h, so a row that names
// another kind's glide rule fails here too.
#include <gtest/gtest.h>

#include <cstdint>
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

// A value of any form: a number for Float, Int, Bool and List (an item's
// value), a text for Text.
struct Value {
  double number;
  const char* text;
};

// One glide of the table: from what the destination shows to `to`; with a
// retarget, the source changes to it `retargetAtMs` into the glide.
struct Glide {
  Value to;
  std::int32_t retargetAtMs;
  Value retarget;
};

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
    for (const Glide& glide : glidesOf(kind->form)) {
      const std::int64_t start = test::moduleClock().nowMs();
      setSide(kLeft, glide.to);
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
  fuzz::GlideOracle oracle(host, kind);
  struct Run {
    std::int32_t curve;
    std::int32_t curveChange; // -1: none
  };
  std::vector<Run> runs{{0, -1}};
  if (GetParam().curvePin) {
    runs = {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {65536 + 1, 2}, {7, 3}, {3, 0}};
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
}

INSTANTIATE_TEST_SUITE_P(Deliverables, GlideStepsTest, ::testing::ValuesIn(manifest::kDeliverables),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace zav
