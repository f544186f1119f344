// What a child process leaves behind when it ends: the files it asked the
// parent to remove if it was lost, the processes it started, and bytes on its
// channel that are no word of the child's.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/child_process.h"

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace zav::host {
namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

class ChildProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    temporary =
        fs::temp_directory_path() /
        ("zav_child_" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".tmp");
    fs::remove(temporary);
  }
  void TearDown() override { fs::remove(temporary); }

  // Runs a child that writes the temporary file, names it to the parent and
  // then ends as `end` says.
  ChildOutcome runWritingTheTemporary(void (*end)(ChildChannel&)) {
    const std::string path = temporary.string();
    return runInChild(
        [&](ChildChannel& parent) {
          std::ofstream(path) << "half written";
          parent.removeIfLost(path);
          end(parent);
        },
        30, "writing");
  }

  fs::path temporary;
};

TEST_F(ChildProcessTest, TemporaryOfAChildThatCrashesIsRemoved) {
  const ChildOutcome outcome = runWritingTheTemporary([](ChildChannel&) { std::raise(SIGSEGV); });
  EXPECT_EQ(outcome.end, ChildOutcome::End::Crashed);
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(ChildProcessTest, TemporaryOfAChildThatExitsIsRemoved) {
  const ChildOutcome outcome = runWritingTheTemporary([](ChildChannel&) { _exit(0); });
  EXPECT_EQ(outcome.end, ChildOutcome::End::Exited);
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(ChildProcessTest, TemporaryOfAChildThatFinishesIsItsOwn) {
  const ChildOutcome outcome =
      runWritingTheTemporary([](ChildChannel& parent) { parent.result("done"); });
  EXPECT_EQ(outcome.end, ChildOutcome::End::Finished);
  EXPECT_EQ(outcome.result, "done");
  EXPECT_TRUE(fs::exists(temporary));
}

// A module may start a process that would outlive the child and hold its
// outputs (and its channel) open: it ends with the child.
TEST(ChildProcess, ProcessTheChildStartedEndsWithIt) {
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  const ChildOutcome outcome = runInChild(
      [&](ChildChannel& parent) {
        if (fork() == 0) {
          for (;;) {
            pause(); // holds the write end of `held` and the channel
          }
        }
        parent.result("started");
      },
      30, "starting");
  close(held[1]);
  EXPECT_EQ(outcome.end, ChildOutcome::End::Finished);
  // The pipe reads its end only once the last process holding it is gone;
  // the limit only keeps a fault from hanging the test.
  pollfd ended{held[0], POLLIN, 0};
  ASSERT_EQ(poll(&ended, 1, 30000), 1);
  char byte;
  EXPECT_EQ(read(held[0], &byte, 1), 0);
  close(held[0]);
}

// A step that sets a longer limit for itself is held to that limit, not to
// the first one (a long glide is no hang).
TEST(ChildProcess, StepIsHeldToTheLimitItSets) {
  const ChildOutcome outcome = runInChild(
      [](ChildChannel& parent) {
        parent.limit(3, "a step of three seconds");
        poll(nullptr, 0, 1200); // past the first limit, within its own
        parent.result("done");
      },
      1, "starting");
  EXPECT_EQ(outcome.end, ChildOutcome::End::Finished);
  EXPECT_EQ(outcome.result, "done");
}

// The child's wait for something outside it (a FIFO's reader) has no limit,
// and a report names it rather than the module's last step.
TEST(ChildProcess, WaitIsNamedAndHasNoLimit) {
  const ChildOutcome outcome = runInChild(
      [](ChildChannel& parent) {
        parent.limit(1, "gliding");
        parent.wait("waiting for a reader of the FIFO o.csv");
        std::raise(SIGSEGV);
      },
      30, "starting");
  EXPECT_EQ(outcome.end, ChildOutcome::End::Crashed);
  EXPECT_EQ(outcome.phase, "waiting for a reader of the FIFO o.csv");
  EXPECT_LT(outcome.limitSeconds, 0);
}

// A result written over every descriptor by code running in the child, as a
// module could, is not the child's result.
TEST(ChildProcess, ResultWithoutTheChildsKeyIsNoResult) {
  const ChildOutcome outcome = runInChild(
      [](ChildChannel&) {
        const char forged[] = {'R', 1, 0, 0, 0, '0'};
        for (int fd = 3; fd < 64; ++fd) {
          (void)!write(fd, forged, sizeof forged);
        }
        _exit(0);
      },
      30, "forging");
  EXPECT_EQ(outcome.end, ChildOutcome::End::Forged);
  EXPECT_NE(outcome.describe().find("wrote into the tool's own channel"), std::string::npos);
}
#endif

} // namespace
} // namespace zav::host
