// What `zav-host validate` prints of names it did not choose: a file name or
// a module name with a terminal's control sequences or a line break is
// escaped as info and glide escape it, one line per check.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/tool/pin_value.h"
#include "host/validator.h"

namespace zav::tool {
namespace {

TEST(ValidateReport, EscapesTheNamesItPrints) {
  const std::string path = "no\x1b]0;title\x07\x1b[2J\nsuch.sem";
  host::ValidationOptions options;
  options.shown = printable;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const host::ValidationReport report = host::validateModule(path, options, out);
  std::string printed(4096, '\0');
  std::rewind(out);
  printed.resize(std::fread(printed.data(), 1, printed.size(), out));
  std::fclose(out);
  EXPECT_FALSE(report.passed());
  EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\x07'), std::string::npos) << printed;
  EXPECT_NE(printed.find("validate " + printable(path) + " (not loaded)\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("  FAIL  library loads and exports both entry points: no such file: " +
                         printable(path) + "\n"),
            std::string::npos)
      << printed;
}

} // namespace
} // namespace zav::tool
