// The user stops the tool while a module runs: the signals that end it
// (INT, TERM, HUP, QUIT, ...), a second interrupt, Ctrl-Z and the continue,
// against modules that take them, ignore them or block them. Whatever the
// module does: the tool ends by the signal, the old output stays, no
// temporary file and no module process is left.
//
// Each case runs a tool of its own (a child of the test, which the signals go
// to) around a guarded command that stands for a glide.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/child_process.h"
#include "host/tool/module_guard.h"
#include "host/tool/output_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zav::tool {
namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

enum class Module { TakesSignals, IgnoresThem, BlocksThem };

// The module's processes: the one running the command and one it started.
struct ModuleProcesses {
  pid_t command = 0;
  pid_t started = 0;
};

// The state letter /proc shows for the process ('T' when stopped, 'Z' when
// it has ended and waits to be reaped by whoever adopted it), '-' when gone.
char stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return '-';
  }
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

// Waits (up to about two seconds: a kill takes effect a moment after it is
// sent) until the process shows one of the states.
bool reachesState(pid_t pid, const std::string& states) {
  for (int i = 0; i < 200; ++i) {
    if (states.find(stateOf(pid)) != std::string::npos) {
      return true;
    }
    poll(nullptr, 0, 10);
  }
  return false;
}

bool isGone(pid_t pid) { return reachesState(pid, "-Z"); }

// Waits (up to about two seconds) for the tool to end.
bool endsSoon(pid_t tool, int& status) {
  for (int i = 0; i < 200; ++i) {
    if (waitpid(tool, &status, WNOHANG) == tool) {
      return true;
    }
    poll(nullptr, 0, 10);
  }
  kill(tool, SIGKILL);
  waitpid(tool, &status, 0);
  return false;
}

class StopSignalsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("zav_stop_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "o.csv") << "old content";
  }
  void TearDown() override {
    fs::remove_all(dir);
    if (reported >= 0) {
      close(reported);
    }
  }

  // Starts the tool: a child of the test that runs `command` guarded, which
  // reports on the descriptor it is given; the test reads it (`reported`).
  // With `toolStdout` or `toolStderr`, those are the tool's own streams.
  pid_t startTool(const std::function<void(int report)>& command, int toolStdout = -1,
                  int toolStderr = -1) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t tool = fork();
    if (tool == 0) {
      close(ready[0]);
      if (toolStdout >= 0) {
        dup2(toolStdout, STDOUT_FILENO);
      }
      if (toolStderr >= 0) {
        dup2(toolStderr, STDERR_FILENO);
      }
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore); // SIGQUIT ends the tool without a core file
      runGuarded(
          [&] {
            command(ready[1]);
            return 0;
          },
          stderr);
      _exit(0);
    }
    close(ready[1]);
    reported = ready[0];
    return tool;
  }

  // Starts a tool whose command opens o.csv, starts a process, treats the
  // stop signals as `module` says, reports both processes, and then waits
  // until the user's stop reaches it, writes o.csv and goes on running (a
  // glide that ignored the interrupt).
  pid_t startTool(Module module, ModuleProcesses& processes) {
    const std::string path = (dir / "o.csv").string();
    const pid_t tool = startTool([&](int report) {
      OutputFile output(path);
      ModuleProcesses mine{getpid(), fork()};
      if (mine.started == 0) {
        for (;;) {
          pause();
        }
      }
      for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
        if (module == Module::IgnoresThem) {
          std::signal(stop, SIG_IGN);
        } else if (module == Module::BlocksThem) {
          sigset_t blocked;
          sigemptyset(&blocked);
          sigaddset(&blocked, stop);
          sigprocmask(SIG_BLOCK, &blocked, nullptr);
        }
      }
      (void)!write(report, &mine, sizeof mine);
      while (!guardStopAsked()) {
        poll(nullptr, 0, 5);
      }
      (void)!write(report, "s", 1); // the stop has reached the tool
      output.commit("new content");
      for (;;) {
        pause();
      }
    });
    EXPECT_EQ(read(reported, &processes, sizeof processes), static_cast<ssize_t>(sizeof processes));
    return tool;
  }

  // The command's end: it reports that it got there, then waits to be stopped.
  [[noreturn]] static void reportAndWait(int report) {
    (void)!write(report, "r", 1);
    for (;;) {
      pause();
    }
  }

  // Waits for the command's report, stops the tool by `signal`, and expects
  // the tool to end by it.
  void stopOnceReported(pid_t tool, int signal) {
    char byte = 0;
    ASSERT_EQ(read(reported, &byte, 1), 1);
    kill(tool, signal);
    int status = 0;
    ASSERT_TRUE(endsSoon(tool, status)) << "the tool still runs";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
  }

  // Waits until the tool has taken the user's stop.
  void waitForTheStopToArrive() {
    char seen = 0;
    EXPECT_EQ(read(reported, &seen, 1), 1);
  }

  // The old output, and nothing else in the folder.
  void expectOldOutputOnly() {
    std::ifstream file(dir / "o.csv");
    std::ostringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), "old content");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"o.csv"})) << "no temporary file left";
  }

  fs::path dir;
  int reported = -1; // what the command reports, read by the test
};

struct StopCase {
  const char* name;
  Module module;
  std::vector<int> signals; // sent to the tool in turn; the first ends it
  int graceMs;              // the module's grace after the stop
};

class StopCases : public StopSignalsTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopCases, EndTheToolAndKeepTheOldOutput) {
  const StopCase& c = GetParam();
  host::setStopGrace(c.graceMs);
  ModuleProcesses module;
  const pid_t tool = startTool(c.module, module);
  for (std::size_t i = 0; i < c.signals.size(); ++i) {
    if (i > 0) {
      waitForTheStopToArrive(); // signals sent at once would arrive as one
    }
    kill(tool, c.signals[i]);
  }
  int status = 0;
  ASSERT_TRUE(endsSoon(tool, status)) << "the tool still runs";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), c.signals.front());
  expectOldOutputOnly();
  EXPECT_TRUE(isGone(module.command));
  EXPECT_TRUE(isGone(module.started));
}

// A short grace keeps the cases quick; the second interrupt's case has a grace
// longer than the test waits, which only that interrupt cuts short.
const StopCase kStopCases[] = {
    {"InterruptOfAModuleThatTakesIt", Module::TakesSignals, {SIGINT}, 100},
    {"InterruptOfAModuleThatIgnoresIt", Module::IgnoresThem, {SIGINT}, 100},
    {"InterruptOfAModuleThatBlocksIt", Module::BlocksThem, {SIGINT}, 100},
    {"SecondInterrupt", Module::IgnoresThem, {SIGINT, SIGINT}, 60000},
    {"Termination", Module::IgnoresThem, {SIGTERM}, 100},
    {"HangUp", Module::BlocksThem, {SIGHUP}, 100},
    {"Quit", Module::IgnoresThem, {SIGQUIT}, 100},
    {"UserSignal", Module::TakesSignals, {SIGUSR1}, 100},
    {"Alarm", Module::IgnoresThem, {SIGALRM}, 100},
};

INSTANTIATE_TEST_SUITE_P(Stops, StopCases, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The tool's own wait for a FIFO's reader: it says what it waits for (no
// limit blames the module for it), the user's interrupt ends it, and the FIFO
// stays a FIFO.
TEST_F(StopSignalsTest, TheWaitForAFifosReaderIsSaidAndAnInterruptEndsIt) {
  const fs::path fifo = dir / "f.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const pid_t tool = startTool([&](int report) {
    dup2(report, STDERR_FILENO); // what the tool says comes to the test
    OutputFile output(fifo.string());
    guardPhase(1, "gliding");
    output.commit("new content");
  });
  const std::string expected =
      "zav-host: waiting for a reader of the FIFO " + fifo.string() + " (Ctrl-C ends the wait)\n";
  std::string said;
  char byte = 0;
  // A bound on a wait for a line that never comes, not on how soon it comes.
  pollfd readable{reported, POLLIN, 0};
  while (said.size() < expected.size() && poll(&readable, 1, 30000) == 1 &&
         read(reported, &byte, 1) == 1) {
    said.push_back(byte);
  }
  EXPECT_EQ(said, expected);
  kill(tool, SIGINT);
  int status = 0;
  ASSERT_TRUE(endsSoon(tool, status)) << "the tool still waits";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// On a terminal the live line is drawn without a line end; a stop ends it, so
// that the shell's prompt starts on a line of its own.
TEST_F(StopSignalsTest, TheLiveLineIsEndedWhenTheToolIsStopped) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int line = open(ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  const pid_t tool = startTool(
      [&](int report) {
        std::fputs("\r  5.0  [=====     ]", stdout);
        std::fflush(stdout);
        guardPhase(60, "gliding");
        reportAndWait(report);
      },
      line);
  close(line);
  stopOnceReported(tool, SIGINT);
  std::string shown;
  char buffer[256];
  pollfd readable{terminal, POLLIN, 0};
  while (poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN) != 0) {
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal);
  ASSERT_NE(shown.find("[=====     ]"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\n') << shown;
}

// A stop while the module closes, after the outputs were put in place, does
// not undo them: the tool says what was done, and ends by the signal.
TEST_F(StopSignalsTest, AStopAfterTheOutputsWereWrittenSaysSo) {
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  const pid_t tool = startTool(
      [&](int report) {
        guardDone("the glide had ended; o.csv was written");
        guardPhase(60, "closing m.sem");
        reportAndWait(report);
      },
      -1, said[1]);
  close(said[1]);
  stopOnceReported(tool, SIGTERM);
  std::string line(256, '\0');
  line.resize(static_cast<std::size_t>(std::max<ssize_t>(0, read(said[0], line.data(), 256))));
  close(said[0]);
  EXPECT_EQ(line,
            "zav-host: stopped while closing m.sem (the glide had ended; o.csv was written)\n");
}

// Ctrl-Z stops the module with the tool, and the continue continues both.
TEST_F(StopSignalsTest, TerminalStopStopsTheModuleAndContinueContinuesIt) {
  ModuleProcesses module;
  const pid_t tool = startTool(Module::TakesSignals, module);
  kill(tool, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(tool, &status, WUNTRACED), tool);
  EXPECT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(reachesState(module.command, "T"));
  EXPECT_TRUE(reachesState(module.started, "T"));
  kill(tool, SIGCONT);
  EXPECT_TRUE(reachesState(module.command, "SR"));
  EXPECT_TRUE(reachesState(module.started, "SR"));
  kill(tool, SIGTERM);
  ASSERT_EQ(waitpid(tool, &status, 0), tool);
  EXPECT_TRUE(WIFSIGNALED(status));
  expectOldOutputOnly();
}
#endif

} // namespace
} // namespace zav::tool
