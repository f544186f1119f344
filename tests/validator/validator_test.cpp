// The validator against every built deliverable (each passes every check) and
// against the broken fixtures (each fails the check meant to catch its fault,
// and only that kind of check).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/validator.h"
#include "modules/deliverables.h"

namespace zav::host {
namespace {

// A fixed seed, so that a failure here replays with zav-host validate --seed.
constexpr std::uint64_t kSeed = 20261211;

ValidationOptions fixedSeed() {
  ValidationOptions options;
  options.seed = kSeed;
  // What a check finds is asked here, not how fast: a limit that a sanitizer's
  // build on a busy machine keeps too.
  options.timeLimitSeconds = 300;
  return options;
}

// The broken fixtures glide Floats under names of their own, which no row of
// the manifest gives a kind.
ValidationOptions asFloatFixture() {
  ValidationOptions options = fixedSeed();
  options.kindClass = "RampFloat";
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

// How a check whose name starts with `check` ended, and part of its detail.
struct ExpectedCheck {
  const char* check;
  bool passed;
  const char* detail;
};

void expectChecks(const ValidationReport& report, std::initializer_list<ExpectedCheck> expected) {
  for (const ExpectedCheck& e : expected) {
    const CheckResult* check = findCheck(report, e.check);
    ASSERT_NE(check, nullptr) << e.check;
    EXPECT_EQ(check->passed, e.passed) << e.check << ": " << check->detail;
    EXPECT_NE(check->detail.find(e.detail), std::string::npos) << e.check << ": " << check->detail;
  }
}

class DeliverableValidation : public ::testing::TestWithParam<std::string> {};

TEST_P(DeliverableValidation, PassesEveryCheck) {
  const ValidationReport report =
      validateModule(std::string(ZAV_MODULE_DIR) + "/" + GetParam(), fixedSeed());
  EXPECT_TRUE(report.passed()) << describe(report);
  EXPECT_GE(report.checks.size(), 10u);
  // Judged as the kind its row in the manifest names.
  const manifest::Deliverable* row = manifest::deliverableNamed(report.moduleName);
  const CheckResult* kind = findCheck(report, "kind known");
  ASSERT_NE(row, nullptr) << report.moduleName;
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->detail.substr(0, kind->detail.find(',')), row->kind);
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
  const ValidationReport report = validateModule(fixture(c.fixture), asFloatFixture());
  EXPECT_FALSE(report.passed());
  const CheckResult* caught = findCheck(report, c.failingCheck);
  ASSERT_NE(caught, nullptr) << describe(report);
  EXPECT_FALSE(caught->passed) << describe(report);
  // Under a sanitizer the fault may stop the check's process before the host sees it.
  const bool stopped = caught->detail.find("exit code") != std::string::npos;
  EXPECT_TRUE(stopped || caught->detail.find(c.detail) != std::string::npos) << caught->detail;
  // The fixture is a sound module otherwise: what does not reach its fault passes.
  for (const char* sound : {"library loads", "module properties", "kind known", "makeModule",
                            "pin table", "operation codes"}) {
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
  const ValidationReport first = validateModule(fixture("writes_pin7"), asFloatFixture());
  const ValidationReport again = validateModule(fixture("writes_pin7"), asFloatFixture());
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

// A module judged as a Float module whose pins 2 and 3 are both declared as
// Int pins: the pin table says its pins are not its kind's (the two sides
// agree, so only the check against the kind can say it), and no glide is
// judged by values its pins cannot hold.
TEST(PinTable, SidesNotOfTheKindFailThePinTableAndNoGlideIsJudged) {
  const ValidationReport report = validateModule(fixture("declares_int_sides"), asFloatFixture());
  expectChecks(
      report,
      {
          {"kind known", true, "RampFloat"},
          {"pin table", false,
           "pin 2 is \"Int\" of type 8, not \"Float\" of type 6 as pins 2 and 3 of its kind "
           "RampFloat are"},
          {"glides complete", false, "its pins are not those of its kind RampFloat"},
          {"random pin values and texts", true, ""},
          {"hostile answers", true, ""},
      });
  const CheckResult* pins = findCheck(report, "pin table");
  ASSERT_NE(pins, nullptr);
  EXPECT_EQ(pins->detail.find("differ"), std::string::npos) << pins->detail;
}

// A module whose name no row of the manifest has, and no kind class named for
// it: the checks that need no kind run and pass, the kind's own say it is
// unknown; none judges it as some other kind.
TEST(UnknownKind, IsSaidAndJudgedByNoOtherKind) {
  const ValidationReport report = validateModule(fixture("never_zeroes_ticker"), fixedSeed());
  EXPECT_FALSE(report.passed());
  expectChecks(report,
               {
                   {"module properties", true, ""},
                   {"kind known", false, "\"ZAV Broken Fixture\" is no deliverable of this build"},
                   {"makeModule", true, ""},
                   {"pin table", true, ""},
                   {"operation codes", true, ""},
                   {"hostile list texts", true, ""},
                   {"glides complete", false, "kind is unknown: no glide to check"},
               });
}

#ifndef _WIN32
// Modules that exit, block, crash, throw or answer garbage in one entry, and
// files that are no module: each fails the step it misbehaves in, within the
// time limit, and the validator goes on.
struct MisbehaviourCase {
  const char* fixture;
  const char* failingCheck;
  const char* detail;
};

std::ostream& operator<<(std::ostream& out, const MisbehaviourCase& c) { return out << c.fixture; }

std::string readAndClose(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int ch; (ch = std::fgetc(file)) != EOF;) {
    text.push_back(static_cast<char>(ch));
  }
  std::fclose(file);
  return text;
}

class MisbehaviourValidation : public ::testing::TestWithParam<MisbehaviourCase> {};

ValidationOptions shortLimit() {
  ValidationOptions options = fixedSeed();
  options.timeLimitSeconds = 1;
  options.instanceCount = 20;
  options.randomActions = 200;
  options.hostileActions = 200;
  return options;
}

TEST_P(MisbehaviourValidation, FailsTheStepItMisbehavesInAndNothingElseDies) {
  const MisbehaviourCase& c = GetParam();
  std::FILE* live = std::tmpfile();
  ASSERT_NE(live, nullptr);
  const auto started = std::chrono::steady_clock::now();
  const ValidationReport report = validateModule(fixture(c.fixture), shortLimit(), live);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(report.passed());
  const CheckResult* caught = findCheck(report, c.failingCheck);
  ASSERT_NE(caught, nullptr) << describe(report);
  EXPECT_FALSE(caught->passed);
  EXPECT_NE(caught->detail.find(c.detail), std::string::npos) << caught->detail;
  // A limit of 1 s per step: eleven steps at most.
  EXPECT_LT(took, std::chrono::seconds(30));
  // What was printed as it came is the whole report.
  std::FILE* whole = std::tmpfile();
  ASSERT_NE(whole, nullptr);
  printReport(report, whole);
  EXPECT_EQ(readAndClose(live), readAndClose(whole));
}

const MisbehaviourCase kMisbehaviours[] = {
    {"exits_while_loading", "library loads",
     "exit code 0 before it finished (loading the library)"},
    {"blocks_while_loading", "library loads", "did not finish within 1 s (loading the library)"},
    {"crashes_while_loading", "library loads",
     "crashed (signal 11, SIGSEGV) (loading the library)"},
    {"exits_in_properties", "library loads",
     "exit code 0 before it finished (getModuleProperties(0))"},
    {"blocks_in_properties", "library loads", "within 1 s (getModuleProperties(0))"},
    {"crashes_in_properties", "library loads", "SIGSEGV) (getModuleProperties(0))"},
    {"properties_name_is_garbage", "library loads", "SIGSEGV) (getModuleProperties(0))"},
    // Not the validator's own crash on what the record held before.
    {"properties_answer_zero", "module properties", "index 0 did not answer 1"},
    {"exits_in_make_module", "makeModule", "exit code 0 before it finished"},
    {"blocks_in_make_module", "makeModule", "did not finish within 1 s"},
    {"crashes_in_make_module", "makeModule", "crashed (signal 11, SIGSEGV)"},
    {"throws_in_make_module", "makeModule",
     "an exception escaped a module call (makeModule gives up)"},
};

INSTANTIATE_TEST_SUITE_P(Misbehaving, MisbehaviourValidation, ::testing::ValuesIn(kMisbehaviours),
                         [](const auto& info) { return std::string(info.param.fixture); });

class NoModuleFile : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("zav_validator_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(NoModuleFile, AFifoIsRefusedBeforeItIsOpened) {
  const std::string fifo = (dir / "pipe.sem").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const ValidationReport report = validateModule(fifo, shortLimit());
  ASSERT_EQ(report.checks.size(), 1u);
  EXPECT_NE(report.checks[0].detail.find("not a regular file"), std::string::npos);
}

TEST_F(NoModuleFile, ATruncatedModuleFailsToLoadAtEveryCut) {
  std::ifstream whole(std::string(ZAV_MODULE_DIR) + "/zav_ramp_gf.sem", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(whole), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 48u * 1024);
  for (const std::size_t cut : {1024u, 4096u, 12000u, 30000u, 48u * 1024}) {
    const std::string path = (dir / ("cut" + std::to_string(cut) + ".sem")).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
    const ValidationReport report = validateModule(path, shortLimit());
    EXPECT_FALSE(report.passed()) << cut;
    ASSERT_FALSE(report.checks.empty());
    EXPECT_FALSE(report.checks[0].passed) << cut << ": " << describe(report);
  }
}
#endif

} // namespace
} // namespace zav::host
