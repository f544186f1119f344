// The list-text parser: item names (which no pin shows) and the conversion of
// value texts, checked directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ramp/list_items.h"

namespace zav {
namespace {

TEST(ListItemsTest, NamesKeepTheirWhiteSpaceAndEndAtTheFirstEquals) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    std::vector<std::int16_t> values;
  };
  const Case cases[] = {
      {"Off,Low,High", {"Off", "Low", "High"}, {0, 1, 2}},
      {" a , b =7,c", {" a ", " b ", "c"}, {0, 7, 8}},
      {"=5,b", {"=5", "b"}, {0, 1}},
      {"=", {"="}, {0}},
      {"a=", {"a"}, {0}},
      {"a==5", {"a"}, {0}},
      {"=b=6,c", {"", "c"}, {0, 1}},
      {"x,,y,", {"x", "y"}, {0, 1}},
      {"dup=3,dup=3", {"dup", "dup"}, {3, 3}},
      {"", {}, {}},
      {",,,", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ListItems items = parseListItems(c.text);
    EXPECT_EQ(items.names, c.names);
    EXPECT_EQ(items.values, c.values);
  }
}

// Automatic base: white space, a sign, then 0x or 0X for hexadecimal, a
// leading 0 for octal, decimal otherwise; the number ends at the first
// character that is no digit of its base. No C library decides any of it: a
// "0b" prefix is no binary number (a leading 0 is octal, and b no octal digit),
// and white space is the "C" locale's six characters only.
TEST(ListItemsTest, ValueTextsConvertWithAutomaticBaseAndClampToInt32) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"", 0},
      {"=", 0},
      {"12", 12},
      {"+12", 12},
      {"-12", -12},
      {" +7", 7},
      {" \t12", 12},
      {"\t-0x10", -16},
      {"\t\t", 0},
      {" \t\n\v\f\r+7", 7},
      {"7\t8", 7},
      {"\xa0"
       "5",
       0}, // a no-break space is white space in some 8-bit locales, never here
      {"0x1F", 31},
      {"0X1f", 31},
      {"-0x10", -16},
      {"0x1g", 1},
      {"0X1G", 1},
      {"0x", 0},
      {"0xg", 0},
      {"0x-1", 0},
      {"010", 8},
      {"0777", 511},
      {"08", 0},
      {"0099", 0},
      {"0b101", 0},
      {"0B11", 0},
      {"-0b1", 0},
      {"abc", 0},
      {"12abc", 12},
      {"1e5", 1},
      {"- 5", 0},
      {"-", 0},
      {"+-5", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1},
      {"0x7fffffff", 2147483647},
      {"0xFFFFFFFF", 2147483647},
      {"-0x80000000", -2147483647 - 1},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"99999999999999999999999999", 2147483647},
      {"-99999999999999999999999999", -2147483647 - 1},
      {"0x123456789abcdef0123456789", 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convertValueText(c.text), c.value) << '"' << c.text << '"';
  }
}

// The clamped number is then cut to its low 16 bits: 2147483647 keeps 0xFFFF
// (-1), -2147483648 keeps 0; the item after takes the clamped number plus 1,
// which wraps from 2147483647 to -2147483648.
TEST(ListItemsTest, ItemNumbersAreClampedThenCutTo16Bits) {
  const ListItems items =
      parseListItems("a=0b101,b,c=99999999999,d,e=-99999999999,f=0x12345,g=\t-1");
  EXPECT_EQ(items.names, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_EQ(items.values, (std::vector<std::int16_t>{0, 1, -1, 0, 0, 0x2345, -1}));
}

TEST(ListItemsTest, ValueTextEndsAtTheItemsComma) {
  // The conversion sees only its own item's text, not the rest of the list.
  const ListItems items = parseListItems("a=1,2,b");
  EXPECT_EQ(items.names, (std::vector<std::string>{"a", "2", "b"}));
  EXPECT_EQ(items.values, (std::vector<std::int16_t>{1, 2, 3}));
}

} // namespace
} // namespace zav
