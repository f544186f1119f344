// What `zav-host validate` prints of names it did not choose: a file name or
// a module name with a terminal's control sequences or a line break is
// escaped as info and glide escape it, one line per check.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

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

#ifndef _WIN32
std::string readAll(std::FILE* file) {
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, got);
  }
  return text;
}

// The report of a failing random check, as printed.
std::string printedReport(const std::string& path, bool randomCheckPassed) {
  host::ValidationReport report;
  report.path = path;
  report.kindClass = "RampFloat";
  report.timeLimitSeconds = 300;
  report.moduleName = "ZAV Broken Fixture";
  report.checks.push_back({"random pin values and texts", randomCheckPassed, "", 7});
  std::FILE* out = std::tmpfile();
  if (out == nullptr) {
    return "";
  }
  host::printReport(report, out, printable);
  std::rewind(out);
  const std::string printed = readAll(out);
  std::fclose(out);
  return printed;
}

// The replay line is a command to copy: bash given it reads back the seed,
// the kind class, the time limit and the file name, whatever bytes the name
// holds, also a name that starts with a dash.
TEST(ValidateReport, TheReplayLineIsACommandAShellReadsBack) {
  const std::string names[] = {
      "build/native/modules/zav_ramp_gf.sem",
      "my modules/it's $HOME `id`; *.sem",
      "esc\x1b]0;title\x07 and\nnewline \\ 'q' \"d\" \xff.sem",
      "\xe6\x97\xa5\xe6\x9c\xac.sem",
      "-starts-with-a-dash.sem",
  };
  for (const std::string& name : names) {
    const std::string printed = printedReport(name, false);
    const std::string lead = "  replay: zav-host ";
    const std::size_t at = printed.find(lead);
    ASSERT_NE(at, std::string::npos) << printed;
    const std::size_t from = at + lead.size();
    const std::string words = printed.substr(from, printed.find('\n', from) - from);
    EXPECT_EQ(words.find_first_of("\x1b\x07"), std::string::npos) << words;

    // A shell script that prints each word of the command, each ended by a 0 byte.
    char script[] = "/tmp/zav-replay-XXXXXX";
    const int fd = mkstemp(script);
    ASSERT_GE(fd, 0);
    const std::string body = "printf '%s\\0' " + words + "\n";
    ASSERT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
    close(fd);
    std::FILE* shell = popen(("/bin/bash " + std::string(script)).c_str(), "r");
    ASSERT_NE(shell, nullptr);
    const std::string read = readAll(shell);
    EXPECT_EQ(pclose(shell), 0);
    unlink(script);
    std::string expected;
    for (const char* word :
         {"validate", "--seed", "7", "--kind", "RampFloat", "--time-limit", "300", "--"}) {
      expected += std::string(word) + '\0';
    }
    EXPECT_EQ(read, expected + name + '\0') << words;
  }
  // Nothing to replay when the random checks passed.
  EXPECT_EQ(printedReport("gf.sem", true).find("replay:"), std::string::npos);
}
#endif

} // namespace
} // namespace zav::tool
