// The validator against every built deliverable (each passes every check) and
// against the broken fixtures (each fails the check meant to catch its fault,
// and only that kind of check).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/validator.h"

namespace zav::host {
namespace {

// A fixed seed, so that a failure here replays with zav-host validate --seed.
constexpr std::uint64_t kSeed = 20261211;

ValidationOptions fixedSeed() {
  ValidationOptions options;
  options.seed = kSeed;
  return options;
}

std::vector<std::string> builtDeliverables() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(ZAV_MODULE_DIR)) {
    if (entry.path().extension() == ".sem") {
      files.push_back(entry.path().filename().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string fixture(const std::string& name) {
  return std::string(ZAV_FIXTURE_DIR) + "/zav_fixture_" + name + ".sem";
}

const CheckResult* findCheck(const ValidationReport& report, const std::string& nameStart) {
  const auto found =
      std::find_if(report.checks.begin(), report.checks.end(),
                   [&](const CheckResult& c) { return c.name.rfind(nameStart, 0) == 0; });
  return found != report.checks.end() ? &*found : nullptr;
}

std::string describe(const ValidationReport& report) {
  std::string text;
  for (const CheckResult& check : report.checks) {
    text += (check.passed ? "  PASS " : "  FAIL ") + check.name + ": " + check.detail + "\n";
  }
  return text;
}

class DeliverableValidation : public ::testing::TestWithParam<std::string> {};

TEST_P(DeliverableValidation, PassesEveryCheck) {
  const ValidationReport report =
      validateModule(std::string(ZAV_MODULE_DIR) + "/" + GetParam(), fixedSeed());
  EXPECT_TRUE(report.passed()) << describe(report);
  EXPECT_GE(report.checks.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Built, DeliverableValidation, ::testing::ValuesIn(builtDeliverables()),
                         [](const auto& info) {
                           return info.param.substr(0, info.param.find('.'));
                         });

struct FixtureCase {
  const char* fixture;
  const char* failingCheck; // the check meant to catch the fault
  const char* detail;       // part of its first fault, without a sanitizer
};

std::ostream& operator<<(std::ostream& out, const FixtureCase& c) { return out << c.fixture; }

class FixtureValidation : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureValidation, FailsTheCheckMeantForItsFault) {
  const FixtureCase& c = GetParam();
  const ValidationReport report = validateModule(fixture(c.fixture), fixedSeed());
  EXPECT_FALSE(report.passed());
  const CheckResult* caught = findCheck(report, c.failingCheck);
  ASSERT_NE(caught, nullptr) << describe(report);
  EXPECT_FALSE(caught->passed) << describe(report);
  // Under a sanitizer the fault may stop the check's process before the host sees it.
  const bool stopped = caught->detail.find("exit code") != std::string::npos;
  EXPECT_TRUE(stopped || caught->detail.find(c.detail) != std::string::npos) << caught->detail;
  // The fixture is a sound module otherwise: what does not reach its fault passes.
  for (const char* sound :
       {"library loads", "module properties", "makeModule", "pin table", "operation codes"}) {
    const CheckResult* check = findCheck(report, sound);
    ASSERT_NE(check, nullptr) << sound;
    EXPECT_TRUE(check->passed) << sound << ": " << check->detail;
  }
}

const FixtureCase kFixtureCases[] = {
    {"writes_pin7", "glides complete", "pin 7"},
    {"reads_past_list_buffer", "hostile list texts", "not terminated within its 1000-byte buffer"},
    {"never_zeroes_ticker", "glides complete", "did not finish it"},
#ifndef _WIN32
    // A plug-state event to a counted plug no pin took: the module follows a
    // null owner and crashes, which only a check in a process of its own
    // survives (there is no such process on Windows).
    {"trusts_counted_plug", "hostile answers", "crashed"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Broken, FixtureValidation, ::testing::ValuesIn(kFixtureCases),
                         [](const auto& info) { return std::string(info.param.fixture); });

TEST(RandomCheck, AFailureReplaysWithItsSeed) {
  // The pin-7 fixture fails the random check at any seed; the same seed finds
  // the same first fault again.
  const ValidationReport first = validateModule(fixture("writes_pin7"), fixedSeed());
  const ValidationReport again = validateModule(fixture("writes_pin7"), fixedSeed());
  const CheckResult* a = findCheck(first, "random");
  const CheckResult* b = findCheck(again, "random");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(a->passed);
  EXPECT_EQ(a->seed, kSeed);
  const auto firstFault = [](const std::string& detail) {
    return detail.substr(0, detail.find(" [and"));
  };
  EXPECT_EQ(firstFault(a->detail), firstFault(b->detail));
}

} // namespace
} // namespace zav::host
