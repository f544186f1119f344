// The tool reads a list text as the list module does: the same items, names
// and values, for texts made of the pieces that tell readings apart.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/text_narrowing.h"
#include "host/reference_host.h"
#include "host/tool/pin_value.h"
#include "ramp/list_items.h"

namespace zav::tool {
namespace {

// What the list module knows after reading the text from its pin: the
// narrowed text in its 1000-byte buffer, and one placeholder item for a text
// that names none.
ListItems moduleReading(const std::string& listText) {
  const std::string narrow = narrowText(host::widen(listText), kListTextBytes);
  const zav::ListItems parsed = parseListItems(narrow);
  ListItems items;
  for (std::size_t i = 0; i < parsed.names.size(); ++i) {
    items.push_back(ListItem{parsed.names[i], parsed.values[i]});
  }
  if (items.empty()) {
    items.push_back(ListItem{kNoItemsName, 0});
  }
  return items;
}

// A list text of random pieces: names, "=" anywhere, numbers beyond 16 and 32
// bits in every base, runs of commas, and (where the narrow text is UTF-8)
// characters of two to four bytes, so that the 999-byte cut falls inside them.
std::string randomListText(std::mt19937& random, std::size_t length) {
  static const std::vector<std::string> pieces = {
      ",",
      ",,",
      "=",
      "a",
      "Low",
      " ",
      "=5",
      "=0x10",
      "=010",
      "=08",
      "=-1",
      "=+7",
      "=65535",
      "=70000",
      "=-32769",
      "=2147483647",
      "=2147483648",
      "=4294967296",
      "=-99999999999",
      "=0x7fffffff",
      "=0xFFFFFFFFF",
      "=\t3",
      "==",
      "0x",
#ifndef _WIN32
      "\xC3\xA9",
      "\xE2\x82\xAC",
      "\xF0\x9D\x84\x9E",
#endif
  };
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  while (text.size() < length) {
    text += pieces[pick(random)];
  }
  return text;
}

TEST(ListReading, TheToolReadsEveryListTextAsTheModuleDoes) {
  std::mt19937 random(27);
  std::vector<std::string> texts = {"",
                                    ",",
                                    ",,,",
                                    "=",
                                    "==",
                                    "=5=3,b",
                                    "big=4294967296,c",
                                    std::string(999, 'x'),
                                    std::string(1000, 'x'),
                                    std::string(998, 'x') + ",y=3",
                                    std::string(997, 'x') + "=70000"};
  std::uniform_int_distribution<std::size_t> shortLength(0, 60);
  std::uniform_int_distribution<std::size_t> nearTheCut(990, 1010);
  for (int i = 0; i < 2000; ++i) {
    texts.push_back(randomListText(random, i % 4 == 0 ? nearTheCut(random) : shortLength(random)));
  }
  for (const std::string& text : texts) {
    const ListItems tool = parseListText(text);
    const ListItems module = moduleReading(text);
    ASSERT_EQ(tool.size(), module.size()) << "list text \"" << printable(text) << "\"";
    for (std::size_t i = 0; i < tool.size(); ++i) {
      ASSERT_EQ(tool[i].name, module[i].name)
          << "item " << i << " of \"" << printable(text) << "\"";
      ASSERT_EQ(tool[i].value, module[i].value)
          << "item " << i << " of \"" << printable(text) << "\"";
    }
  }
}

} // namespace
} // namespace zav::tool
