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
#include <vector>

namespace zav::host {

// What the child tells its parent while it works.
class ChildChannel {
public:
  ChildChannel(int fd, std::string key, int stopFd = -1)
      : fd(fd), key(std::move(key)), stopFd(stopFd) {}
  // From now on the child has `seconds` for what `phase` names ("loading
  // zav_ramp_gf.sem"), until it sets a new limit.
  void limit(int seconds, const std::string& phase);
  // From now on the child waits for something outside it with no limit, as
  // `phase` names ("waiting for a reader of the FIFO o.csv"): only the user
  // ends that wait.
  void wait(const std::string& phase);
  // True once the user has asked the tool to stop (an interrupt, a
  // termination): the child then replaces no file, whatever the module does
  // with the signal passed on to it.
  bool stopAsked() const;
  // The child's result, read by the parent when the child has ended.
  void result(const std::string& payload);
  // A file the child is writing that the parent removes if the child ends
  // without its result (killed, crashed, or ended by the module).
  void removeIfLost(const std::string& path);
  // What the child has done that no later step undoes ("o.csv was written"),
  // for the parent to say if the user stops the tool after it.
  void done(const std::string& what);

private:
  void send(char type, const std::string& payload);
  int fd;
  std::string key;
  int stopFd;
};

struct ChildOutcome {
  enum class End {
    Finished, // the child sent its result and ended normally
    Crashed,  // a signal ended it (`signal`)
    Exited,   // it ended without a result, with `exitCode` (a module called exit)
    TimedOut, // it overran the limit of its phase and was killed
    Escaped,  // an exception escaped a module call (std::terminate)
    Forged,   // bytes that are no word of the child's came on its channel
  };
  End end = End::Finished;
  std::string result;
  int signal = 0;
  int exitCode = 0;
  std::string phase;    // the phase the child named last
  int limitSeconds = 0; // that phase's limit; negative for a wait without a limit
  std::string escaped;  // End::Escaped: what the exception said, if it said anything
  std::string done;     // what the child said it has done for good (ChildChannel::done)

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
// outlives it (but for a process that leaves the group with setsid()).
//
// The signals the user stops a program with (stopSignals()) that the parent
// gets meanwhile are passed to the group; the group then has a grace (about a
// second, setStopGrace) to end before it is killed, and a second SIGINT kills
// it at once. The temporary files the child named are removed, and the parent
// then ends by that signal, as it would have without a child. SIGTSTP stops
// the group with the parent, and SIGCONT continues both (the phase's time
// starts anew). Not available where canRunInChild() is false.
// `beforeStopping`, when given, runs in the parent just before it ends by
// the user's stop, with what is known of the child (the tool ends the line it
// left open on the terminal, and says what was done for good).
ChildOutcome runInChild(const std::function<void(ChildChannel&)>& body, int seconds,
                        const std::string& phase,
                        const std::function<void(const ChildOutcome&)>& beforeStopping = {});

// How long a child has to end after the user's interrupt (1000 ms unless set).
void setStopGrace(int milliseconds);

// The signals that end the tool at the user's or the system's request:
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, ...
// (empty where the platform has no such signals).
const std::vector<int>& stopSignals();

// The signal's number and name, e.g. "11, SIGSEGV".
std::string signalName(int signal);

} // namespace zav::host
