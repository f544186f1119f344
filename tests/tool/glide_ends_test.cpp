// Where the tool says a glide ends, against where the built modules end it: a
// change made during the glide that the mode glides, passes at once or
// ignores, with values that are items, are none, or lie beyond 16 bits.
#include <gtest/gtest.h>

#include <string>

#include "host/tool/glide_session.h"

namespace zav::tool {
namespace {

class Quiet final : public GlideObserver {};

struct Case {
  const char* name;
  const char* module; // short name: gl, cl, gi
  const char* list;   // list modules only
  std::int32_t mode;
  Side source;
  const char* to;
  MidGlideChange::Target changed;
  const char* value;
  std::int32_t end; // what both sides show at the end, worked out by hand
};

TEST(GlideEnds, TheToolPredictsWhereTheModuleEndsAChangeMadeDuringTheGlide) {
  using enum MidGlideChange::Target;
  constexpr const char* kLetters = "a,b,c,d,e,f,g,h=80";
  const Case cases[] = {
      // Passed at once while the glide to d runs: an item ends there, a
      // value that is none on the item at the place it names (its low 16
      // bits, counted from 0), a negative place on the first item, a place
      // beyond the list on the last.
      {"an item passed", "gl", kLetters, 1, Side::Left, "d", Right, "5", 5},
      {"an item by its low 16 bits passed", "gl", kLetters, 1, Side::Left, "d", Right, "65541", 5},
      {"no item, a place in the list", "gl", kLetters, 1, Side::Left, "d", Right, "7", 80},
      {"no item, beyond the list", "gl", kLetters, 1, Side::Left, "d", Right, "50", 80},
      {"no item, beyond the list by its low 16 bits", "gl", kLetters, 1, Side::Left, "d", Right,
       "65586", 80},
      {"no item, a negative place", "gl", kLetters, 1, Side::Left, "d", Right, "-2", 0},
      {"no item, negative by its low 16 bits", "gl", kLetters, 1, Side::Left, "d", Right, "40000",
       0},
      {"passed the other way", "gl", kLetters, 3, Side::Right, "d", Left, "50", 80},
      {"places, not values, in a list numbered otherwise", "gl", "Off=10,Low=20,High=30", 1,
       Side::Left, "High", Right, "1", 20},
      {"passed on a Curve module", "cl", kLetters, 1, Side::Left, "d", Right, "6", 6},
      // Glided to: no item ends on the first item.
      {"no item glided to by the side set", "gl", kLetters, 0, Side::Left, "d", Left, "50", 0},
      {"no item glided back to", "gl", kLetters, 4, Side::Left, "d", Right, "7", 0},
      {"an item glided back to", "gl", kLetters, 4, Side::Left, "d", Right, "g", 6},
      // Ignored: the glide ends on its target.
      {"no item ignored", "gl", kLetters, 0, Side::Left, "d", Right, "50", 3},
      // An Int passed during a glide ends in single precision.
      {"an Int passed beyond 2^24", "gi", nullptr, 1, Side::Left, "5", Right, "16777217", 16777216},
      {"an Int passed within 2^24", "gi", nullptr, 1, Side::Left, "5", Right, "-16777215",
       -16777215},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlideSession session(std::string(ZAV_MODULE_DIR) + "/zav_ramp_" + c.module + ".sem", true);
    session.initialise(c.list ? std::optional<std::string>(c.list) : std::nullopt);
    const ListItems items = session.valueItems();
    GlideSettings settings;
    settings.source = c.source;
    settings.mode = c.mode;
    settings.tickMs = 100;
    settings.from = defaultFrom(session.form(), items); // 0, or the first item
    settings.to = parseValue("to", session.form(), c.to, items);
    MidGlideChange change;
    change.atMs = 250;
    change.target = c.changed;
    change.value = parseValue("change", session.form(), c.value, items);
    settings.change = change;
    Quiet quiet;
    const GlideTrace trace = session.run(settings, quiet);
    ASSERT_EQ(trace.end, GlideEnd::Finished);
    ASSERT_TRUE(trace.change);
    EXPECT_EQ(trace.samples.back().value.whole, c.end);
    EXPECT_EQ(trace.sourceAtEnd.whole, c.end);
    EXPECT_EQ(glideFailure(trace), "");
  }
}

// With no glide running, a value passed at once stays as it is on both sides:
// an Int beyond 2^24, a List value that is no item.
TEST(GlideEnds, AValuePassedWithNoGlideRunningStaysAsItIs) {
  const struct {
    const char* module;
    const char* list;
    std::int32_t value;
  } cases[] = {{"gi", nullptr, 16777217}, {"gl", "a,b,c", 7}, {"gl", "a,b,c", 65537}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module + std::string(" ") + std::to_string(c.value));
    GlideSession session(std::string(ZAV_MODULE_DIR) + "/zav_ramp_" + c.module + ".sem", true);
    session.initialise(c.list ? std::optional<std::string>(c.list) : std::nullopt);
    GlideSettings settings;
    settings.mode = 3; // the left side's changes pass at once
    settings.from = defaultFrom(session.form(), session.valueItems());
    settings.to = PinValue{session.form(), 0.0f, c.value, {}};
    Quiet quiet;
    const GlideTrace trace = session.run(settings, quiet);
    ASSERT_EQ(trace.end, GlideEnd::PassedAtOnce);
    EXPECT_EQ(trace.samples.back().value.whole, c.value);
    EXPECT_EQ(trace.sourceAtEnd.whole, c.value);
    EXPECT_EQ(glideFailure(trace), "");
  }
}

} // namespace
} // namespace zav::tool
