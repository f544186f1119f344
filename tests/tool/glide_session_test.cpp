// What the tool says about a glide that did not go as asked, and the glide it
// shows when no values are named.
#include <gtest/gtest.h>

#include "host/tool/glide_session.h"

namespace zav::tool {
namespace {

// The only sample (the left side) and the source (the right side) both show the target 4, so the
// verdict depends on `end` alone; messages name the left side because the right one is the source.
GlideTrace endedTrace(GlideEnd end) {
  GlideTrace trace;
  trace.form = ValueForm::Int;
  trace.source = Side::Right;
  trace.morphTimeMs = 300;
  trace.mode = 7;
  trace.tickMs = 10;
  trace.samples = {TraceSample{0, PinValue{ValueForm::Int, 0.0f, 4, {}}, {}, std::nullopt}};
  trace.to = PinValue{ValueForm::Int, 0.0f, 4, {}};
  trace.sourceAtEnd = trace.to;
  trace.end = end;
  return trace;
}

TEST(GlideFailure, NamesWhatHappenedInOneLineOnlyWhenTheGlideWentWrong) {
  EXPECT_EQ(glideFailure(endedTrace(GlideEnd::Finished)), "");
  EXPECT_EQ(glideFailure(endedTrace(GlideEnd::PassedAtOnce)), "");
  EXPECT_EQ(glideFailure(endedTrace(GlideEnd::NotStarted)),
            "no glide: after the right side changed, the module started none and the left side "
            "shows 4 (passing mode 7)");
  // The safety timeout: twice the Morph Time and the tick, and five seconds more.
  EXPECT_EQ(glideFailure(endedTrace(GlideEnd::TimedOut)),
            "the glide did not end: within 5620 ms (Morph Time 300 ms, a tick every 10 ms) the "
            "module never wrote 0 to its Ticker pin; the left side shows 4");
  // A negative Morph Time counts as 0: 2 × (0 + 1) + 5000 = 5002, where the trace above gives 2 ×
  // (300 + 10) + 5000 = 5620.
  EXPECT_EQ(safetyTimeoutMs(-50, 1), 5002);
  // A tick longer than the Morph Time and five seconds is waited for.
  EXPECT_GT(safetyTimeoutMs(100, 60000), 60000 + 100);
}

TEST(GlideFailure, AGlideEndsWellOnlyWithBothSidesOnTheTarget) {
  GlideTrace trace = endedTrace(GlideEnd::Finished);
  // The source side ends on 3 while the left side still shows 4, so a Finished glide is reported
  // as off its target.
  trace.sourceAtEnd.whole = 3;
  EXPECT_EQ(glideFailure(trace),
            "the glide finished off the target 4: the left side shows 4, the right side 3");
  trace = endedTrace(GlideEnd::PassedAtOnce);
  // The last sample is the left side's view, so setting it to 0 puts a change that passed at once
  // off its target.
  trace.samples.back().value.whole = 0;
  EXPECT_EQ(glideFailure(trace),
            "the change passed off the target 4: the left side shows 0, the right side 4");
}

TEST(PassingModes, SayWhatTheModuleDoesWithEachSidesChange) {
  using enum ChangeAction;
  // Indexed by mode 0 to 4: what a change made on the left, and on the right, leads the module to
  // do.
  const ChangeAction left[] = {Glides, Glides, Ignored, Passes, Glides};
  const ChangeAction right[] = {Ignored, Passes, Glides, Glides, Glides};
  for (std::int32_t mode = 0; mode < 5; ++mode) {
    EXPECT_EQ(changeAction(Side::Left, mode), left[mode]) << mode;
    EXPECT_EQ(changeAction(Side::Right, mode), right[mode]) << mode;
    // A source change is followed exactly when the module does not ignore it, whether it glides or
    // passes.
    EXPECT_EQ(sourceChangeIsFollowed(Side::Left, mode), left[mode] != Ignored) << mode;
  }
  // Modes outside 0 to 4, negative ones and one beyond 16 bits included, make both sides' changes
  // ignored.
  for (const std::int32_t mode : {5, -1, 65536}) {
    EXPECT_EQ(changeAction(Side::Left, mode), Ignored) << mode;
    EXPECT_EQ(changeAction(Side::Right, mode), Ignored) << mode;
  }
}

TEST(GlideDefaults, EachKindGlidesSomewhereVisible) {
  // "Low=5" sets the number the next item counts on from, so High is 6 and Off is 0.
  const ListItems items = parseListText("Off,Low=5,High");
  struct Case {
    ValueForm form;
    const char* from;
    const char* to;
  };
  const Case cases[] = {{ValueForm::Float, "0", "10"},
                        {ValueForm::Int, "0", "10"},
                        {ValueForm::Bool, "false", "true"},
                        {ValueForm::Text, "\"hello\"", "\"world\""},
                        {ValueForm::List, "0 (Off)", "6 (High)"}};
  for (const Case& c : cases) {
    EXPECT_EQ(showValue(defaultFrom(c.form, items), items), c.from);
    EXPECT_EQ(showValue(defaultTo(c.form, items), items), c.to);
  }
  // Each default makes a change on the chosen source glide: mode 0 glides the left side, mode 2
  // the right.
  EXPECT_EQ(defaultModeFor(Side::Left), 0);
  EXPECT_EQ(defaultModeFor(Side::Right), 2);
}

} // namespace
} // namespace zav::tool
