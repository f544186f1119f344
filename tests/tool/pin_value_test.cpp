// Values as the tool reads them from the command line and shows them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "host/reference_host.h"
#include "host/tool/command_line.h"
#include "host/tool/pin_value.h"

namespace zav::tool {
namespace {

// One row of the table below: the text read in the given form, and the number expected as numberOf
// gives it.
struct ParseCase {
  ValueForm form;
  const char* text;
  std::optional<double> expected; // none: a UsageError
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) {
  return out << formName(c.form) << " \"" << c.text << "\"";
}

// Puts every form on one scale for the comparison: Float reads number, and every other form reads
// whole.
double numberOf(const PinValue& value) {
  return value.form == ValueForm::Float ? value.number : value.whole;
}

class ParseValueTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseValueTest, ReadsTheKindsOwnFormOrSaysWhy) {
  // Numbers the items Off 0, Low 5 and High 6, with the item after an explicit value going on from
  // it; only the List rows use this list.
  const ListItems items = parseListText("Off,Low=5,High");
  const ParseCase& c = GetParam();
  if (!c.expected) {
    EXPECT_THROW(parseValue("--to", c.form, c.text, items), UsageError);
    return;
  }
  const PinValue value = parseValue("--to", c.form, c.text, items);
  EXPECT_EQ(value.form, c.form);
  // This is an exact comparison. The Float row for "0.1" expects 0.1 as a float widened to double,
  // so the parse must go through float precision.
  EXPECT_EQ(numberOf(value), *c.expected);
}

// The Int rows accept the bottom of the int32 range and reject one past its top. Float rejects a
// value beyond float range, such as 1e99. List names match with case, so "low" fails.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParseValueTest,
    ::testing::Values(
        ParseCase{ValueForm::Float, "2.5", 2.5}, ParseCase{ValueForm::Float, "-1e3", -1000.0},
        ParseCase{ValueForm::Float, "0.1", static_cast<double>(0.1f)},
        ParseCase{ValueForm::Float, "abc", std::nullopt},
        ParseCase{ValueForm::Float, "", std::nullopt},
        ParseCase{ValueForm::Float, "1.5x", std::nullopt},
        ParseCase{ValueForm::Float, " 1", std::nullopt},
        ParseCase{ValueForm::Float, "1e99", std::nullopt}, ParseCase{ValueForm::Int, "42", 42.0},
        ParseCase{ValueForm::Int, "+3", 3.0},
        ParseCase{ValueForm::Int, "-2147483648", -2147483648.0},
        ParseCase{ValueForm::Int, "2147483648", std::nullopt},
        ParseCase{ValueForm::Int, "1.5", std::nullopt},
        ParseCase{ValueForm::Int, "+-3", std::nullopt},
        ParseCase{ValueForm::Int, "0x10", std::nullopt}, ParseCase{ValueForm::Bool, "true", 1.0},
        ParseCase{ValueForm::Bool, "1", 1.0}, ParseCase{ValueForm::Bool, "false", 0.0},
        ParseCase{ValueForm::Bool, "0", 0.0}, ParseCase{ValueForm::Bool, "yes", std::nullopt},
        ParseCase{ValueForm::Bool, "2", std::nullopt}, ParseCase{ValueForm::List, "Off", 0.0},
        ParseCase{ValueForm::List, "Low", 5.0}, ParseCase{ValueForm::List, "High", 6.0},
        // A number that names no item is still a value the module can be given.
        ParseCase{ValueForm::List, "9", 9.0}, ParseCase{ValueForm::List, "-1", -1.0},
        ParseCase{ValueForm::List, "Loud", std::nullopt},
        ParseCase{ValueForm::List, "low", std::nullopt}));

// Text is kept byte for byte, the empty text included. "nan" is read as a float NaN, which is
// checked with isnan because NaN equals nothing.
TEST(ParseValue, TextIsTakenAsItStandsAndANaNIsAFloat) {
  EXPECT_EQ(parseValue("--to", ValueForm::Text, "", {}).text, "");
  EXPECT_EQ(parseValue("--to", ValueForm::Text, " a,b\"c ", {}).text, " a,b\"c ");
  EXPECT_TRUE(std::isnan(parseValue("--to", ValueForm::Float, "nan", {}).number));
}

TEST(ParseValue, TheErrorNamesTheOptionTheTextAndTheItems) {
  try {
    parseValue("--mode", ValueForm::List, "Loud", parseListText("Off,Low"));
    FAIL() << "no error";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(),
                 "--mode: \"Loud\" is neither an item of the list (Off, Low) nor a number");
  }
}

struct ListCase {
  const char* listText;
  std::vector<ListItem> items;
};

// The expected numbers fit a value clamped to int32 and then cut to its low 16 bits, read as
// signed. 2147483648 clamps to 0x7FFFFFFF, whose low bits 0xFFFF read -1. -99999999999 clamps to
// -2147483648, whose low bits are 0. Empty entries take no number, and an empty list still gets
// one item.
TEST(ParseListText, NumbersItemsAsTheModulesDo) {
  const ListCase cases[] = {
      {"Off,Low,High", {{"Off", 0}, {"Low", 1}, {"High", 2}}},
      {"a,b=10,c,d=-1,e", {{"a", 0}, {"b", 10}, {"c", 11}, {"d", -1}, {"e", 0}}},
      {"a,,b,", {{"a", 0}, {"b", 1}}},
      {"=5,b", {{"=5", 0}, {"b", 1}}},
      // Once a later "=" makes a value text, the name ends at the first "=".
      {"=5=3,b", {{"", 5}, {"b", 6}}},
      {"a=1=2,b", {{"a", 1}, {"b", 2}}},
      {"x=0x10,y=010,z=08", {{"x", 16}, {"y", 8}, {"z", 0}}},
      // "0b" is no binary prefix: a leading 0 is octal, and b no octal digit.
      {"p=0b101,q,r=0B11", {{"p", 0}, {"q", 1}, {"r", 0}}},
      {"s=\t-0x10,t=0x,u=0x1g,v= +7", {{"s", -16}, {"t", 0}, {"u", 1}, {"v", 7}}},
      {"w=-99999999999,x", {{"w", 0}, {"x", 1}}},
      {" a , b =3", {{" a ", 0}, {" b ", 3}}},
      // 70000 keeps its low 16 bits, 4464; 2^31 is clamped to the int32 limit.
      {"big=70000,huge=2147483648", {{"big", 4464}, {"huge", -1}}},
      {"", {{kNoItemsName, 0}}},
      {",,", {{kNoItemsName, 0}}},
  };
  // SCOPED_TRACE names the list text in any failure. The size assertion ends the test before items
  // are indexed past the shorter vector.
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.listText);
    const ListItems items = parseListText(c.listText);
    ASSERT_EQ(items.size(), c.items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].name, c.items[i].name);
      EXPECT_EQ(items[i].value, c.items[i].value);
    }
  }
}

// Values match by their low 16 bits, and the first match wins: 1 finds a, not b, and 70000 and
// 4464 both find big. No match gives -1.
TEST(ParseListText, AValueFindsTheFirstItemWithItsLow16Bits) {
  const ListItems items = parseListText("a=1,big=70000,b=1");
  EXPECT_EQ(positionOfValue(items, 1), 0);
  EXPECT_EQ(positionOfValue(items, 70000), 1);
  EXPECT_EQ(positionOfValue(items, 4464), 1);
  EXPECT_EQ(positionOfValue(items, 2), -1);
}

// exactValue prints enough digits to show the float actually stored for 0.1. A Bool whose whole is
// 5 shows as true, and a List value shows its item's name or "no item".
TEST(ShowValue, EachKindReadsAsAPersonWouldWriteIt) {
  const ListItems items = parseListText("Off,Low");
  EXPECT_EQ(showValue(PinValue{ValueForm::Float, 2.5f, 0, {}}, items), "2.5");
  EXPECT_EQ(exactValue(PinValue{ValueForm::Float, 0.1f, 0, {}}), "0.100000001");
  EXPECT_EQ(showValue(PinValue{ValueForm::Int, 0.0f, -7, {}}, items), "-7");
  EXPECT_EQ(showValue(PinValue{ValueForm::Bool, 0.0f, 5, {}}, items), "true");
  EXPECT_EQ(showValue(PinValue{ValueForm::Text, 0.0f, 0, "a\tb"}, items), "\"a\\x09b\"");
  EXPECT_EQ(showValue(PinValue{ValueForm::List, 0.0f, 1, {}}, items), "1 (Low)");
  EXPECT_EQ(showValue(PinValue{ValueForm::List, 0.0f, 9, {}}, items), "9 (no item)");
}

// Valid two- and four-byte UTF-8 sequences pass through. Control bytes, a byte that starts no
// sequence, a cut-off sequence and an encoded surrogate are escaped byte by byte as \xNN.
TEST(Printable, KeepsUtf8AndEscapesControlsAndStrayBytes) {
  EXPECT_EQ(printable("plain"), "plain");
  EXPECT_EQ(printable("caf\xC3\xA9 \xF0\x9D\x84\x9E"), "caf\xC3\xA9 \xF0\x9D\x84\x9E");
  EXPECT_EQ(printable(std::string("a\x01\x7F", 3)), "a\\x01\\x7F");
  EXPECT_EQ(printable("\xFF\xC3"), "\\xFF\\xC3");
  EXPECT_EQ(printable("\xED\xA0\x80"), "\\xED\\xA0\\x80"); // a surrogate's code in UTF-8
}

// The four-byte sequence becomes a surrogate pair in UTF-16 and comes back whole. Lone surrogates
// turn into U+FFFD, which is EF BF BD in UTF-8.
TEST(ListTextCoding, NarrowUndoesWidenAndMendsLoneSurrogates) {
  const std::string text = "Off,\xE2\x82\xAC,\xF0\x9D\x84\x9E,\xC3\xA9";
  EXPECT_EQ(host::narrow(host::widen(text)), text);
  EXPECT_EQ(host::narrow(std::u16string{u'a', 0xD800, u'b', 0xDC00}), "a\xEF\xBF\xBD"
                                                                      "b\xEF\xBF\xBD");
}

} // namespace
} // namespace zav::tool
