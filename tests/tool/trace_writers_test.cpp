// The CSV and SVG forms of a glide trace, and the live rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>

#include "host/tool/live_view.h"
#include "host/tool/trace_csv.h"
#include "host/tool/trace_svg.h"
#include "tests/tool/xml_check.h"

namespace zav::tool {
namespace {

// Each helper sets only the field for its form and leaves the other fields zero or empty.
PinValue floatValue(float number) { return PinValue{ValueForm::Float, number, 0, {}}; }
PinValue wholeValue(ValueForm form, std::int32_t whole) { return PinValue{form, 0.0f, whole, {}}; }
PinValue textValue(const std::string& text) { return PinValue{ValueForm::Text, 0.0f, 0, text}; }

// Builds a finished glide trace with one sample every 10 ms, each holding values[i] and the last
// value, so three values give samples at 0, 10 and 20 ms. from and to are the first and last
// values, so the list must not be empty. The source side is left at its default, which the CSV
// test shows names the destination "right".
GlideTrace traceOf(ValueForm form, std::vector<PinValue> values) {
  GlideTrace trace;
  trace.moduleName = "ZAV Ramp Test";
  trace.form = form;
  trace.morphTimeMs = 40;
  trace.tickMs = 10;
  trace.modeName = "L+>R";
  trace.from = values.front();
  trace.to = values.back();
  for (std::size_t i = 0; i < values.size(); ++i) {
    trace.samples.push_back(
        TraceSample{static_cast<std::int64_t>(10 * i), values[i], values.back(), std::nullopt});
  }
  trace.sourceAtEnd = values.back();
  trace.end = GlideEnd::Finished;
  return trace;
}

// The path's data: its commands (M, L, H, V) in order.
std::string pathCommands(const std::string& svg) {
  // regex_search stops at the first match, so only the first path is read. An empty answer makes
  // the caller's comparison fail rather than crash.
  std::smatch match;
  if (!std::regex_search(svg, match, std::regex("<path d=\"([^\"]*)\""))) {
    return "";
  }
  // Everything but command letters is dropped, so "M0 0L10 5" gives "ML".
  return std::regex_replace(match[1].str(), std::regex("[^MLHV]"), "");
}

// Floats print with nine significant digits, so 0.1f appears as 0.100000001, while 0 and 10 print
// bare.
TEST(TraceCsv, OneRowPerSampleWithTheDestinationsSideNamed) {
  EXPECT_EQ(
      traceCsv(traceOf(ValueForm::Float, {floatValue(0.0f), floatValue(0.1f), floatValue(10.0f)})),
      "time_ms,right\n0,0\n10,0.100000001\n20,10\n");
  GlideTrace right =
      traceOf(ValueForm::Bool, {wholeValue(ValueForm::Bool, 0), wholeValue(ValueForm::Bool, 1)});
  // With the source on the right, the header names the left side, and Bool values print as false
  // and true rather than 0 and 1.
  right.source = Side::Right;
  EXPECT_EQ(traceCsv(right), "time_ms,left\n0,false\n10,true\n");
}

// Text cells are always quoted, with inner quotes doubled and the comma and newline kept raw; an
// empty text still gets its two quotes.
TEST(TraceCsv, TextsAndItemNamesKeepTheirBytesInQuotes) {
  EXPECT_EQ(traceCsv(traceOf(ValueForm::Text, {textValue("a,\"b\"\n"), textValue("")})),
            "time_ms,right\n0,\"a,\"\"b\"\"\n\"\n10,\"\"\n");
  GlideTrace list =
      traceOf(ValueForm::List, {wholeValue(ValueForm::List, 0), wholeValue(ValueForm::List, 7),
                                wholeValue(ValueForm::List, 2)});
  // A List trace gains an item column. Index 7 is past the three items and gives an empty quoted
  // name. The third item keeps the quote marks of its list text, which the CSV then doubles.
  list.items = parseListText("Off,Low,\"High\"");
  EXPECT_EQ(traceCsv(list), "time_ms,right,item\n0,0,\"Off\"\n10,7,\"\"\n20,2,\"\"\"High\"\"\"\n");
}

// Every form must give well-formed XML in the SVG namespace. Number forms draw one L per later
// sample. Step forms draw an H and a V per later sample, even where the value does not change:
// Bool 0, 0, 1 still gives MHVHV.
TEST(TraceSvg, EveryKindGivesAWellFormedPlotWithOnePathPointPerSample) {
  struct Case {
    const char* name;
    GlideTrace trace;
    std::string commands;
  };
  GlideTrace list =
      traceOf(ValueForm::List, {wholeValue(ValueForm::List, 0), wholeValue(ValueForm::List, 1),
                                wholeValue(ValueForm::List, 2)});
  // The item names hold < and &, so the plot passes the XML check only if they are escaped.
  list.items = parseListText("Off,<Low>,High & Loud");
  const Case cases[] = {
      {"float", traceOf(ValueForm::Float, {floatValue(0.0f), floatValue(5.0f), floatValue(10.0f)}),
       "MLL"},
      {"int",
       traceOf(ValueForm::Int, {wholeValue(ValueForm::Int, -3), wholeValue(ValueForm::Int, 3)}),
       "ML"},
      {"bool",
       traceOf(ValueForm::Bool, {wholeValue(ValueForm::Bool, 0), wholeValue(ValueForm::Bool, 0),
                                 wholeValue(ValueForm::Bool, 1)}),
       "MHVHV"},
      {"text",
       traceOf(ValueForm::Text, {textValue("a<&>\"b"), textValue(std::string("\x01\xFF", 2)),
                                 textValue("caf\xC3\xA9")}),
       "MHVHV"},
      {"list", list, "MHVHV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = traceSvg(c.trace);
    EXPECT_EQ(zav::test::xmlProblem(svg), "");
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_EQ(pathCommands(svg), c.commands);
  }
}

TEST(TraceSvg, LabelsStepsWithTheirTextsAndListItemsWithTheirNames) {
  const std::string text = traceSvg(
      traceOf(ValueForm::Text, {textValue("hello"), textValue("gdkkn"), textValue("world")}));
  // A text step is labelled with its text in escaped quotes; the final text is checked.
  EXPECT_NE(text.find("&quot;world&quot;</text>"), std::string::npos);
  GlideTrace list =
      traceOf(ValueForm::List, {wholeValue(ValueForm::List, 0), wholeValue(ValueForm::List, 2)});
  list.items = parseListText("Off,Low,High & Loud");
  const std::string svg = traceSvg(list);
  // List steps are labelled with their item names, and the & in a name appears as &amp;.
  for (const char* name : {">Off</text>", ">Low</text>", ">High &amp; Loud</text>"}) {
    EXPECT_NE(svg.find(name), std::string::npos) << name;
  }
}

// A pass during the glide: the destination side set to 4 at 20 ms is passed to
// the source at once, before the tick due then.
TEST(TraceSvg, ANumberGlideShowsBothSidesAndTheChangeMadeDuringIt) {
  GlideTrace trace = traceOf(
      ValueForm::Float, {floatValue(0.0f), floatValue(5.0f), floatValue(9.0f), floatValue(4.0f)});
  trace.samples[2].sourceValue = floatValue(4.0f);
  trace.samples[3].sourceValue = floatValue(4.0f);
  MidGlideChange change;
  change.atMs = 20;
  change.target = MidGlideChange::Target::Right;
  change.value = floatValue(4.0f);
  // afterChange holds both sides' values just after the change at 20 ms, alongside the ordinary
  // samples.
  trace.change = change;
  trace.afterChange = TraceSample{20, floatValue(4.0f), floatValue(4.0f), std::nullopt};
  const std::string svg = traceSvg(trace);
  EXPECT_EQ(zav::test::xmlProblem(svg), "");
  // For every path, collects its command letters and its M and L coordinates as x, y pairs.
  std::vector<std::string> paths;
  std::vector<std::vector<std::pair<double, double>>> points;
  const std::regex path("<path d=\"([^\"]*)\"");
  const std::regex point("[ML]([-0-9.]+) ([-0-9.]+)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator();
       ++it) {
    const std::string data = (*it)[1].str();
    paths.push_back(std::regex_replace(data, std::regex("[^MLHV]"), ""));
    points.emplace_back();
    for (auto p = std::sregex_iterator(data.begin(), data.end(), point);
         p != std::sregex_iterator(); ++p) {
      points.back().emplace_back(std::stod((*p)[1].str()), std::stod((*p)[2].str()));
    }
  }
  // Each side a line through the four ticks and the change, which comes
  // before the tick at 20 ms; the change is instant: the values before it
  // hold up to its time, and the line rises or falls there upright.
  ASSERT_EQ(paths, (std::vector<std::string>{"MLLLLL", "MLLLLL"}));
  // The destination's six points are the samples at 0 and 10 ms, the value held up to 20 ms, the
  // value set at 20 ms, the tick at 20 ms and the sample at 30 ms.
  const auto& destination = points[0];
  EXPECT_EQ(destination[1].second, destination[2].second) << "held at 5 until 20 ms";
  EXPECT_EQ(destination[2].first, destination[3].first) << "set to 4 at 20 ms";
  EXPECT_EQ(destination[3].first, destination[4].first) << "the tick at 20 ms";
  // Each key says when the tool set that side.
  for (const char* text :
       {">right side (set at 20 ms)<", ">left side (set at 0 ms)<", ">right set to 4<"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  // The Morph Time runs out 40 ms after the glide's start: after the change
  // when it started a glide, and the time axis reaches there.
  EXPECT_EQ(svg.find(">60</text>"), std::string::npos);
  trace.changeStartedGlide = true;
  EXPECT_NE(traceSvg(trace).find(">60</text>"), std::string::npos);
}

// A Curve module's glide names its curve in the title.
TEST(TraceSvg, ACurveGlideNamesItsCurve) {
  // The title names the module, the destination side, and the from and to values. A curve name,
  // when set, follows after a comma.
  GlideTrace trace = traceOf(ValueForm::Float, {floatValue(0.0f), floatValue(10.0f)});
  EXPECT_NE(traceSvg(trace).find(">ZAV Ramp Test: right glides from 0 to 10</text>"),
            std::string::npos);
  trace.curveName = "Ease In-Out";
  EXPECT_NE(traceSvg(trace).find(">ZAV Ramp Test: right glides from 0 to 10, Ease In-Out</text>"),
            std::string::npos);
}

TEST(TraceSvg, ANonFiniteValueBreaksTheLine) {
  const std::string svg = traceSvg(
      traceOf(ValueForm::Float, {floatValue(0.0f), floatValue(1.0f), floatValue(std::nanf("")),
                                 floatValue(3.0f), floatValue(INFINITY), floatValue(5.0f)}));
  EXPECT_EQ(zav::test::xmlProblem(svg), "");
  // 0 and 1 draw ML, and NaN breaks the line. 3 starts a new M on its own before infinity breaks
  // the line again, and 5 is another lone M, giving MLMM.
  EXPECT_EQ(pathCommands(svg), "MLMM");
}

TEST(TextCloseness, IsTheShareOfTheCodeDistanceCovered) {
  // Closeness is measured on character codes: 'c' is 99, between 97 and 101, so it has covered (99
  // − 97) / (101 − 97) = 0.5.
  EXPECT_EQ(textCloseness("a", "e", "a"), 0.0);
  EXPECT_EQ(textCloseness("a", "e", "c"), 0.5);
  EXPECT_EQ(textCloseness("a", "e", "e"), 1.0);
  // Beyond its end a text counts as code 31: "ab" to "a" is 98 - 31 = 67 away.
  EXPECT_DOUBLE_EQ(textCloseness("ab", "a", "aA"), 1.0 - (65.0 - 31.0) / 67.0);
  // Equal from and to texts give 1 rather than a division by zero.
  EXPECT_EQ(textCloseness("same", "same", "same"), 1.0);
}

// With false passed for the terminal flag, the view writes plain rows: a header, one row as each
// sample arrives, then an end line.
TEST(LiveView, OffATerminalWritesOneRowPerSampleThenTheEnd) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  GlideTrace trace =
      traceOf(ValueForm::Float, {floatValue(0.0f), floatValue(2.5f), floatValue(10.0f)});
  trace.sourceAtEnd = floatValue(10.0f);
  {
    LiveView view(file, false);
    // The growing copy is handed on one sample larger at each call, as during a live glide.
    GlideTrace growing = trace;
    growing.samples.resize(1);
    view.started(growing);
    for (std::size_t i = 1; i < trace.samples.size(); ++i) {
      growing.samples.push_back(trace.samples[i]);
      view.stepped(growing);
    }
    view.ended(growing);
  }
  // The view's block has already ended, so everything it wrote is in the file before it is rewound
  // and read.
  std::rewind(file);
  std::string written;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    written.push_back(static_cast<char>(c));
  }
  std::fclose(file);
  // Each row's time is right-aligned in eight columns before " ms".
  EXPECT_EQ(written, "ZAV Ramp Test: left set to 10, right glides from 0 (Morph Time 40 ms, "
                     "passing mode 0 \"L+>R\", a tick every 10 ms)\n"
                     "       0 ms  0\n"
                     "      10 ms  2.5\n"
                     "      20 ms  10\n"
                     "finished after 20 ms: right 10, left 10\n");
}

} // namespace
} // namespace zav::tool

namespace zav::tool {
namespace {

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  // The search resumes one past each match's start, so overlapping matches are counted too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Equal values leave a zero range, yet the plot must still carry more than four and fewer than 80
// text elements. The upper bound catches a level list that grows out of hand at magnitudes from
// 5e15 up to near the float maximum.
TEST(TraceSvg, EqualValuesOfAnyMagnitudeGetAFewAxisLevels) {
  // Between 2^52 and 2^53 a step of 0.5 added to a level is lost to rounding.
  for (const float value : {0.0f, -3.5f, 6e15f, 5e15f, 3e38f, -3e38f}) {
    const std::string svg =
        traceSvg(traceOf(ValueForm::Float, {floatValue(value), floatValue(value)}));
    EXPECT_EQ(zav::test::xmlProblem(svg), "") << value;
    const int labels = countOf(svg, "<text ");
    EXPECT_GT(labels, 4) << value;
    EXPECT_LT(labels, 80) << value;
  }
}

// One hundred 64 KiB texts would be 6.4 MB of input. Labels are clipped to thirteen characters and
// "...", and the whole SVG must stay under 200 KiB.
TEST(TraceSvg, LongTextsAreClippedInLinearTime) {
  // 64 KiB texts in a hundred steps: quadratic clipping would take minutes.
  std::vector<PinValue> values;
  for (int step = 0; step < 100; ++step) {
    values.push_back(textValue(std::string(64 * 1024, static_cast<char>('a' + step % 26))));
  }
  const std::string svg = traceSvg(traceOf(ValueForm::Text, values));
  EXPECT_EQ(zav::test::xmlProblem(svg), "");
  EXPECT_NE(svg.find("&quot;aaaaaaaaaaaaa...&quot;"), std::string::npos);
  EXPECT_LT(svg.size(), 200u * 1024);
}

// A quoted text of 40 copies of `piece`.
std::string wide(const std::string& piece) {
  std::string text = "\"";
  for (int i = 0; i < 40; ++i) {
    text += piece;
  }
  return text + "\"";
}

// Widths are counted in terminal columns, where a combining mark adds none.
TEST(LiveLine, DisplayWidthCountsWideCharactersTwiceAndMarksNot) {
  struct Case {
    const char* text;
    std::size_t columns;
  };
  const Case cases[] = {
      {"abc", 3},
      {"\xC3\xA9t\xC3\xA9", 3},                    // é t é
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6}, // three CJK characters
      {"\xF0\x9F\x98\x80!", 3},                    // an emoji and "!"
      {"e\xCC\x81", 1},                            // e and a combining acute accent
      {"\xEF\xBC\xA1", 2},                         // a full-width A
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayWidth(c.text), c.columns) << c.text;
  }
}

TEST(LiveLine, FitsTheTerminalAndKeepsTheValueFirst) {
  // The 70000-byte value forces clipping at every width tried.
  const std::string longValue = "\"" + std::string(70000, 'x') + "\"";
  for (const std::size_t columns : {20u, 40u, 60u, 79u, 80u, 120u, 200u}) {
    for (const std::string& value :
         {std::string("10"), std::string("-1.23457e+15"), longValue,
          std::string("\"\xC3\xA9\xC3\xA9\xC3\xA9\""), wide("\xE6\x97\xA5\xE6\x9C\xAC"),
          wide("\xF0\x9F\x98\x80"), wide("e\xCC\x81")}) {
      // Every line must leave the terminal's last column free and begin with the side's name.
      const std::string line = liveLine("right", value, 123456, 60000, columns);
      EXPECT_LE(displayWidth(line), columns - 1) << columns << " " << value.size();
      EXPECT_EQ(line.rfind("  right  ", 0), 0u);
    }
  }
  // Wide enough, the whole line as before: the value, the bar and the time.
  EXPECT_EQ(liveLine("right", "10", 500, 1000, 120),
            "  right  10                            [###############...............] 500 / 1000 "
            "ms");
  // On 80 columns the bar gives way first.
  EXPECT_EQ(liveLine("right", "10", 500, 1000, 80).size(), 79u);
}

} // namespace
} // namespace zav::tool
