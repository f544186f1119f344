#include "host/tool/module_guard.h"

#include <cstdlib>
#include <string>

#include "host/child_process.h"
#include "host/tool/pin_value.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>

#include <poll.h>
#include <unistd.h>
#endif

namespace zav::tool {
namespace {

host::ChildChannel* watcher = nullptr; // the parent's channel, in the child

// What the tool does with the module now, for the one line.
std::string currentPhase = "starting";
// What the command did that stays done (guardDone).
std::string doneSoFar;

std::string withDone(const std::string& phase) {
  return doneSoFar.empty() ? phase : phase + " (" + doneSoFar + ")";
}

#ifndef _WIN32
// Whether stdout is a pipe or socket that no one reads any more.
bool readerOfStdoutIsGone() {
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  return poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0;
}
#endif

#ifdef _WIN32
std::FILE* guardErr = nullptr;
bool guarding = false;

void reportAndExit(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(guardErr, "zav-host: the module %s while %s\n", what.c_str(),
               printable(currentPhase).c_str());
  std::fflush(guardErr);
  _exit(1);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
  char code[32];
  std::snprintf(code, sizeof code, "0x%08lX",
                static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
  reportAndExit(std::string("crashed (exception ") + code + ")");
  return EXCEPTION_EXECUTE_HANDLER;
}

void onExit() {
  if (guarding) {
    reportAndExit("ended the tool (it called exit)");
  }
}
#endif

} // namespace

void guardPhase(int seconds, const std::string& phase) {
  currentPhase = withDone(phase);
  if (watcher != nullptr) {
    watcher->limit(seconds, currentPhase);
  }
}

void guardDone(const std::string& what) {
  doneSoFar = what;
  if (watcher != nullptr) {
    watcher->done(what);
  }
}

void guardWait(const std::string& phase) {
  currentPhase = withDone(phase);
  if (watcher != nullptr) {
    watcher->wait(currentPhase);
  }
}

bool guardStopAsked() { return watcher != nullptr && watcher->stopAsked(); }

void guardTemporary(const std::string& path) {
  if (watcher != nullptr) {
    watcher->removeIfLost(path);
  }
}

#ifdef _WIN32

int runGuarded(const std::function<int()>& command, std::FILE* err) {
  doneSoFar.clear();
  guardErr = err;
  static const bool registered = std::atexit(onExit) == 0;
  (void)registered;
  const LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(onUnhandledException);
  guarding = true;
  const int code = command();
  guarding = false;
  SetUnhandledExceptionFilter(previous);
  return code;
}

#else

int runGuarded(const std::function<int()>& command, std::FILE* err) {
  doneSoFar.clear();
  const host::ChildOutcome outcome = host::runInChild(
      [&](host::ChildChannel& parent) {
        watcher = &parent;
        const int code = command();
        std::fflush(nullptr);
        guardPhase(kModuleStepSeconds, "ending");
        parent.result(std::to_string(code));
      },
      kModuleStepSeconds, "starting",
      [err](const host::ChildOutcome& stopped) {
        // A live line the stop cut short is ended, for the shell's prompt.
        if (isatty(STDOUT_FILENO) != 0) {
          (void)!write(STDOUT_FILENO, "\n", 1);
        }
        // A stop after outputs were put in place does not undo them: say so.
        if (!stopped.done.empty()) {
          std::fprintf(err, "zav-host: stopped while %s\n", printable(stopped.phase).c_str());
          std::fflush(err);
        }
      });
  if (outcome.end == host::ChildOutcome::End::Finished) {
    return std::atoi(outcome.result.c_str());
  }
  if (outcome.end == host::ChildOutcome::End::Crashed && outcome.signal == SIGPIPE &&
      readerOfStdoutIsGone()) {
    // The reader's doing (`| head`), not the module's: the tool ends as its
    // child did. A user's stop never comes here: runInChild ends the tool by
    // it; an interrupt or a termination the child got alone is the module's.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    return 128 + SIGPIPE;
  }
  std::string what;
  switch (outcome.end) {
  case host::ChildOutcome::End::Exited:
    what = outcome.exitCode < 0
               ? "could not be run in a process of its own"
               : "ended the tool with exit code " + std::to_string(outcome.exitCode);
    break;
  case host::ChildOutcome::End::TimedOut:
    what = "gave no answer within " + std::to_string(outcome.limitSeconds) + " s";
    break;
  case host::ChildOutcome::End::Forged:
    what = "wrote into the tool's own channel with the child process (bytes that are no word "
           "of the tool's; its result is not trusted)";
    break;
  default:
    what = outcome.describe();
    break;
  }
  std::fflush(stdout);
  std::fprintf(err, "zav-host: the module %s while %s\n", what.c_str(),
               printable(outcome.phase).c_str());
  std::fflush(err);
  return 1;
}

#endif

} // namespace zav::tool
