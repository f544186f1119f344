// The tool's argument parsing.
#include <gtest/gtest.h>

#include "host/tool/command_line.h"

namespace zav::tool {
namespace {

// An empty second field makes an option a flag, as --virtual-clock is below; for the others it is
// the value's name that a usage error shows, as in "--morph MS".
const std::vector<OptionSpec> kOptions{
    {"from", "VALUE", ""}, {"morph", "MS", ""}, {"virtual-clock", "", ""}};

TEST(CommandLine, TakesOptionsInBothFormsAndPositionalsAround) {
  // "--from" takes the next argument even though "-5" starts with a dash, "--morph=0" carries its
  // value in the joined form, and everything after "--", even "--b", is a positional.
  const CommandLine line =
      parseCommandLine("glide", {"a.sem", "--from", "-5", "--morph=0", "--", "--b"}, kOptions);
  EXPECT_EQ(line.positionals, (std::vector<std::string>{"a.sem", "--b"}));
  EXPECT_EQ(line.option("from"), "-5");
  EXPECT_EQ(line.option("morph"), "0");
  // An option that was never given, here one not even in the specs, reads as false.
  EXPECT_FALSE(line.option("to"));
  EXPECT_FALSE(line.help);
  EXPECT_TRUE(parseCommandLine("glide", {"-h"}, kOptions).help);
  // A lone dash is an argument, as in many tools.
  EXPECT_EQ(parseCommandLine("glide", {"-"}, kOptions).positionals.size(), 1u);
}

TEST(CommandLine, AFlagTakesNoValue) {
  const CommandLine line = parseCommandLine("glide", {"--virtual-clock", "a.sem"}, kOptions);
  EXPECT_TRUE(line.flag("virtual-clock"));
  EXPECT_EQ(line.positionals, std::vector<std::string>{"a.sem"});
  EXPECT_FALSE(parseCommandLine("glide", {"a.sem"}, kOptions).flag("virtual-clock"));
}

TEST(CommandLine, RefusesWhatItDoesNotKnowWithTheCommandNamed) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // Each message is the UsageError's exact text; the command name passed first to parseCommandLine
  // appears in the unknown-option ones, and the joined form "--speed=3" is reported by its name
  // alone.
  const Case cases[] = {
      {{"--speed", "3"}, "unknown option --speed for glide (see zav-host glide --help)"},
      {{"--speed=3"}, "unknown option --speed for glide (see zav-host glide --help)"},
      {{"-x"}, "unknown option -x for glide (see zav-host glide --help)"},
      {{"--morph"}, "option --morph needs a value: --morph MS"},
      {{"--morph", "1", "--morph=2"}, "option --morph is given twice"},
      {{"--virtual-clock=yes"}, "option --virtual-clock takes no value"},
      {{"--virtual-clock", "--virtual-clock"}, "option --virtual-clock is given twice"},
  };
  for (const Case& c : cases) {
    try {
      parseCommandLine("glide", c.arguments, kOptions);
      // Reached only when nothing was thrown, so the case fails with its expected message as the
      // note.
      ADD_FAILURE() << c.message;
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(ParseInteger, ChecksFormAndRange) {
  // Both bounds are inclusive, and a leading "+" is accepted, so "+10" reads as 10 against a
  // maximum of 10.
  EXPECT_EQ(parseInteger("--tick", "7", 1, 10), 7);
  EXPECT_EQ(parseInteger("--tick", "+10", 1, 10), 10);
  // Refused: values just outside 1..10, empty text, a fraction, a trailing unit, and a number too
  // large for any integer type.
  for (const char* bad : {"0", "11", "", "1.5", "7ms", "99999999999999999999"}) {
    EXPECT_THROW(parseInteger("--tick", bad, 1, 10), UsageError) << bad;
  }
}

} // namespace
} // namespace zav::tool
