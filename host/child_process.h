// Runs a piece of work in a child process with a time limit, so that a module
// that crashes, calls exit or blocks ends the child alone and the caller gets
// one clear outcome. The child names what it is doing (its phase) and may give
// each phase a time limit of its own; it sends its result when it is done.
//
// Child processes exist where the platform forks (POSIX); elsewhere
// canRunInChild() is false and the caller runs the work in its own process.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace zav::host {

// What the child tells its parent while it works.
class ChildChannel {
public:
  ChildChannel(int fd, std::string key) : fd(fd), key(std::move(key)) {}
  // From now on the child has `seconds` for what `phase` names ("loading
  // zav_ramp_gf.sem"), until it sets a new limit.
  void limit(int seconds, const std::string& phase);
  // The child's result, read by the parent when the child has ended.
  void result(const std::string& payload);
  // A file the child is writing that the parent removes if the child ends
  // without its result (killed, crashed, or ended by the module).
  void removeIfLost(const std::string& path);

private:
  void send(char type, const std::string& payload);
  int fd;
  std::string key;
};

struct ChildOutcome {
  enum class End {
    Finished, // the child sent its result and ended normally
    Crashed,  // a signal ended it (`signal`)
    Exited,   // it ended without a result, with `exitCode` (a module called exit)
    TimedOut, // it overran the limit of its phase and was killed
    Escaped,  // an exception escaped a module call (std::terminate)
  };
  End end = End::Finished;
  std::string result;
  int signal = 0;
  int exitCode = 0;
  std::string phase;    // the phase the child named last
  int limitSeconds = 0; // that phase's limit
  std::string escaped;  // End::Escaped: what the exception said, if it said anything

  // "crashed (signal 11, SIGSEGV)", "called exit(0)", "gave no answer within
  // 5 s", ...: what happened, for a message that goes on to name the phase.
  std::string describe() const;
};

bool canRunInChild();

// Forks; the child runs `body` with a channel, starting in `phase` with
// `seconds` to spend, and ends with _exit once `body` returns. stdio buffers
// are flushed before the fork. A parent that gets no result within the phase's
// limit kills the child. The child runs in a process group of its own, and
// the group is killed when the child ends, so nothing the module started
// outlives it; an interrupt or a stop signal the parent gets meanwhile is
// passed to the group, and then ends the parent as it would have. Not
// available where canRunInChild() is false.
ChildOutcome runInChild(const std::function<void(ChildChannel&)>& body, int seconds,
                        const std::string& phase);

// The signal's number and name, e.g. "11, SIGSEGV".
std::string signalName(int signal);

} // namespace zav::host
