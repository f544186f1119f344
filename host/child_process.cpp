#include "host/child_process.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <random>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace zav::host {
namespace {

// Records on the channel: one type byte, a 4-byte length, the payload. Each
// payload starts with the child's key, a random number the parent drew before
// the fork: the module runs in the child and may write to any descriptor, and
// bytes that do not carry the key are no word of the child's.
constexpr char kLimit = 'L';     // "seconds phase"
constexpr char kResult = 'R';    // the result
constexpr char kEscape = 'E';    // what an exception that reached std::terminate said
constexpr char kTemporary = 'T'; // a file for the parent to remove if the child ends early
constexpr char kDone = 'D';      // what the child has done for good
constexpr std::size_t kKeySize = 16;

void writeAll(int fd, const char* data, std::size_t size) {
#ifndef _WIN32
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
#else
  (void)fd;
  (void)data;
  (void)size;
#endif
}

void sendRecord(int fd, char type, const std::string& key, const std::string& text) {
  const std::string payload = key + text;
  const auto length = static_cast<std::uint32_t>(payload.size());
  char head[5];
  head[0] = type;
  std::memcpy(head + 1, &length, sizeof length);
  writeAll(fd, head, sizeof head);
  writeAll(fd, payload.data(), payload.size());
}

#ifndef _WIN32
std::string drawKey() {
  std::random_device device;
  std::string key;
  while (key.size() < kKeySize) {
    key += "0123456789abcdef"[device() % 16];
  }
  return key;
}

// The channel of this process when it is a child, and its key, for the
// terminate handler.
int childChannelFd = -1;
std::string childKey;

[[noreturn]] void onTerminate() {
  std::string what;
  if (const std::exception_ptr escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::exception& error) {
      what = error.what();
    } catch (...) {
    }
  }
  sendRecord(childChannelFd, kEscape, childKey, what);
  _exit(70);
}

// What the parent's signal handlers act on: the child running now (its
// process group), the stop the user asked for, and the descriptors that wake
// the parent's wait and tell the child.
int stopGraceMilliseconds = 1000;
volatile std::sig_atomic_t runningChild = 0;
volatile std::sig_atomic_t stopReceived = 0;
volatile std::sig_atomic_t killedAtOnce = 0;
volatile std::sig_atomic_t wakeFd = -1;      // the parent's own wake-up pipe
volatile std::sig_atomic_t toldChildFd = -1; // the child's stop pipe

void wake(char what) {
  if (wakeFd >= 0) {
    (void)!write(wakeFd, &what, 1);
  }
}

extern "C" void onStopSignal(int signal) {
  const int saved = errno;
  const auto group = -static_cast<pid_t>(runningChild);
  if (stopReceived == 0) {
    stopReceived = signal;
    if (toldChildFd >= 0) {
      (void)!write(toldChildFd, "s", 1);
    }
    if (runningChild > 0) {
      kill(group, signal);
    }
  } else if (signal == SIGINT && runningChild > 0) {
    // A second interrupt: the user will not wait for the grace.
    killedAtOnce = 1;
    kill(group, SIGKILL);
  }
  wake('s');
  errno = saved;
}

// Ctrl-Z: the group stops with the tool, and both go on with SIGCONT.
extern "C" void onTerminalStop(int) {
  const int saved = errno;
  if (runningChild > 0) {
    kill(-static_cast<pid_t>(runningChild), SIGSTOP);
  }
  kill(getpid(), SIGSTOP);
  errno = saved;
}

extern "C" void onContinue(int) {
  const int saved = errno;
  if (runningChild > 0) {
    kill(-static_cast<pid_t>(runningChild), SIGCONT);
  }
  wake('c');
  errno = saved;
}

// The parent's handlers while a child runs; the dispositions before them come
// back when it ends. A signal the tool ignores stays ignored.
class ParentSignals {
public:
  ParentSignals() {
    sigemptyset(&handled);
    for (const int stop : stopSignals()) {
      take(stop, onStopSignal);
    }
    take(SIGTSTP, onTerminalStop);
    take(SIGCONT, onContinue);
  }
  ~ParentSignals() { restore(); }
  ParentSignals(const ParentSignals&) = delete;
  ParentSignals& operator=(const ParentSignals&) = delete;

  // Held back around the fork, so that no handler runs before the parent
  // knows its child, nor in the child before it has the old dispositions.
  void block() { sigprocmask(SIG_BLOCK, &handled, &mask); }
  void unblock() { sigprocmask(SIG_SETMASK, &mask, nullptr); }
  // The child's dispositions: the tool's own, as before the handlers.
  void restore() {
    for (const auto& [signal, action] : previous) {
      sigaction(signal, &action, nullptr);
    }
  }

private:
  void take(int signal, void (*handler)(int)) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    if (before.sa_handler == SIG_IGN) {
      return; // ignored here, not passed on
    }
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
    sigaddset(&handled, signal);
    previous.emplace_back(signal, before);
  }

  sigset_t handled{};
  sigset_t mask{};
  std::vector<std::pair<int, struct sigaction>> previous;
};

// The records on the child's channel, read as they come: the phase and its
// limit, the result, what escaped, the files to remove if the child is lost.
class ChannelReader {
public:
  explicit ChannelReader(std::string key) : key(std::move(key)) {}

  // Takes what came; once a record without the key came, nothing after it
  // is read.
  void take(const char* data, std::size_t size, ChildOutcome& outcome) {
    if (forged) {
      return;
    }
    received.append(data, size);
    for (;;) {
      std::uint32_t length = 0;
      if (received.size() < 5) {
        return;
      }
      std::memcpy(&length, received.data() + 1, sizeof length);
      if (received.size() < 5 + static_cast<std::size_t>(length)) {
        return;
      }
      const char type = received[0];
      std::string payload = received.substr(5, length);
      received.erase(0, 5 + static_cast<std::size_t>(length));
      if (payload.compare(0, kKeySize, key) != 0) {
        forged = true;
        received.clear();
        return;
      }
      payload.erase(0, kKeySize);
      apply(type, std::move(payload), outcome);
    }
  }

  bool forged = false;
  bool gotResult = false;
  bool newLimit = false; // a limit came since the caller last looked
  std::vector<std::string> temporaries;

private:
  void apply(char type, std::string payload, ChildOutcome& outcome) {
    if (type == kLimit) {
      const std::size_t space = payload.find(' ');
      outcome.limitSeconds = std::atoi(payload.substr(0, space).c_str());
      outcome.phase = space == std::string::npos ? "" : payload.substr(space + 1);
      newLimit = true;
    } else if (type == kResult) {
      outcome.result = std::move(payload);
      gotResult = true;
    } else if (type == kEscape) {
      outcome.escaped = std::move(payload);
      outcome.end = ChildOutcome::End::Escaped;
    } else if (type == kTemporary) {
      temporaries.push_back(std::move(payload));
    } else if (type == kDone) {
      outcome.done = std::move(payload);
    }
  }

  std::string key;
  std::string received;
};

// The child's side: its own process group, the tool's dispositions, crashes
// ending it by their signal; then the body, and _exit.
[[noreturn]] void runChildSide(const std::function<void(ChildChannel&)>& body, int channelFd,
                               int stopFd, const std::string& key, ParentSignals& signals) {
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL); // a parent killed does not leave it running
#endif
  setpgid(0, 0);
  signals.restore();
  signals.unblock();
  // Out of the terminal's foreground group, a write to the terminal would
  // stop the child where the terminal has tostop set.
  std::signal(SIGTTOU, SIG_IGN);
  // A crash ends the child by its signal, for the parent to name, also where
  // a sanitizer would catch it (its checks of memory use stay on).
  for (const int crash : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
    std::signal(crash, SIG_DFL);
  }
  childChannelFd = channelFd;
  childKey = key;
  std::set_terminate(onTerminate);
  ChildChannel toParent(channelFd, key, stopFd);
  try {
    body(toParent);
  } catch (const std::exception& error) {
    // Never into the parent's code, which the child shares.
    sendRecord(channelFd, kEscape, key, error.what());
    _exit(70);
  } catch (...) {
    sendRecord(channelFd, kEscape, key, "");
    _exit(70);
  }
  std::fflush(nullptr);
  _exit(0);
}

using Steady = std::chrono::steady_clock;

Steady::time_point limitFromNow(int seconds) {
  return seconds < 0 ? Steady::time_point::max() : Steady::now() + std::chrono::seconds(seconds);
}

// True once the child has ended; it stays unreaped, which keeps its process
// group's number reserved for the kill that ends the group.
bool hasEnded(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

// Reads what is on the channel now; false once the channel has closed.
bool drainChannel(int fd, ChannelReader& reader, ChildOutcome& outcome) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return true; // nothing more now
    }
    if (n == 0) {
      return false;
    }
    reader.take(buffer, static_cast<std::size_t>(n), outcome);
  }
}

// How the wait for the child ended.
struct WaitEnd {
  bool timedOut = false;
  bool killedAfterStop = false;
};

// Waits for the child to end: reads its channel, holds it to its phase's
// limit, and after the user's stop to the grace. The child is left unreaped.
WaitEnd watchChild(pid_t child, int channelFd, int wakeReadFd, int seconds, ChannelReader& reader,
                   ChildOutcome& outcome) {
  WaitEnd end;
  auto deadline = limitFromNow(seconds);
  auto grace = Steady::time_point::max();
  bool channelOpen = true;
  while (!hasEnded(child)) {
    const auto now = Steady::now();
    if (stopReceived != 0 && grace == Steady::time_point::max()) {
      grace = now + std::chrono::milliseconds(stopGraceMilliseconds);
    }
    if (now >= grace || killedAtOnce != 0) {
      end.killedAfterStop = true;
      break;
    }
    if (now >= deadline && stopReceived == 0) {
      end.timedOut = true;
      break;
    }
    // The child's end is looked for at least every 50 ms: a process the
    // module started may hold the channel open after the child has ended.
    const auto until = std::min({deadline, grace, now + std::chrono::milliseconds(50)});
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    pollfd waiting[2] = {{wakeReadFd, POLLIN, 0}, {channelOpen ? channelFd : -1, POLLIN, 0}};
    if (poll(waiting, 2, static_cast<int>(std::max<long long>(wait, 0))) <= 0) {
      continue;
    }
    if ((waiting[0].revents & POLLIN) != 0) {
      char woken[64];
      const ssize_t n = read(wakeReadFd, woken, sizeof woken);
      if (n > 0 && std::memchr(woken, 'c', static_cast<std::size_t>(n)) != nullptr) {
        deadline = limitFromNow(outcome.limitSeconds); // the time stopped is not the child's
      }
    }
    if (channelOpen && waiting[1].revents != 0) {
      channelOpen = drainChannel(channelFd, reader, outcome);
      if (reader.newLimit) {
        reader.newLimit = false;
        deadline = limitFromNow(outcome.limitSeconds);
      }
    }
  }
  if (channelOpen) {
    drainChannel(channelFd, reader, outcome); // what the child sent before it ended
  }
  return end;
}

// Pipes closed on exec and, for the parent's reads, never blocking.
bool makePipe(int fds[2], bool nonBlockingRead) {
  if (pipe(fds) != 0) {
    return false;
  }
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  if (nonBlockingRead) {
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  }
  return true;
}

// The outcome from how the child ended and what it sent.
void judge(int status, const WaitEnd& end, const ChannelReader& reader, ChildOutcome& outcome) {
  if (end.timedOut) {
    outcome.end = ChildOutcome::End::TimedOut;
  } else if (outcome.end == ChildOutcome::End::Escaped) {
    // said by the terminate handler
  } else if (reader.forged && !WIFSIGNALED(status)) {
    outcome.end = ChildOutcome::End::Forged;
  } else if (WIFSIGNALED(status)) {
    outcome.end = ChildOutcome::End::Crashed;
    outcome.signal = WTERMSIG(status);
  } else if (reader.gotResult && !reader.forged && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    outcome.end = ChildOutcome::End::Finished;
  } else {
    outcome.end = ChildOutcome::End::Exited;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
}
#endif

} // namespace

void ChildChannel::send(char type, const std::string& payload) {
  sendRecord(fd, type, key, payload);
}

void ChildChannel::limit(int seconds, const std::string& phase) {
  send(kLimit, std::to_string(seconds) + " " + phase);
}

void ChildChannel::wait(const std::string& phase) { send(kLimit, "-1 " + phase); }

bool ChildChannel::stopAsked() const {
#ifndef _WIN32
  if (stopFd < 0) {
    return false;
  }
  pollfd told{stopFd, POLLIN, 0};
  return poll(&told, 1, 0) > 0 && (told.revents & POLLIN) != 0;
#else
  return false;
#endif
}

void ChildChannel::result(const std::string& payload) { send(kResult, payload); }

void ChildChannel::removeIfLost(const std::string& path) { send(kTemporary, path); }

void ChildChannel::done(const std::string& what) { send(kDone, what); }

void setStopGrace(int milliseconds) {
#ifndef _WIN32
  stopGraceMilliseconds = milliseconds;
#else
  (void)milliseconds;
#endif
}

const std::vector<int>& stopSignals() {
#ifndef _WIN32
  static const std::vector<int> signals{SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                                        SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
#else
  static const std::vector<int> signals;
#endif
  return signals;
}

std::string signalName(int signal) {
#ifndef _WIN32
  static const struct {
    int signal;
    const char* name;
  } kNames[] = {
      {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGABRT, "SIGABRT"},     {SIGILL, "SIGILL"},
      {SIGFPE, "SIGFPE"},   {SIGKILL, "SIGKILL"}, {SIGALRM, "SIGALRM"},     {SIGTERM, "SIGTERM"},
      {SIGTRAP, "SIGTRAP"}, {SIGXFSZ, "SIGXFSZ"}, {SIGXCPU, "SIGXCPU"},     {SIGINT, "SIGINT"},
      {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"},     {SIGUSR1, "SIGUSR1"},
      {SIGUSR2, "SIGUSR2"}, {SIGSYS, "SIGSYS"},   {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
  };
  for (const auto& known : kNames) {
    if (known.signal == signal) {
      return std::to_string(signal) + ", " + known.name;
    }
  }
#endif
  return std::to_string(signal);
}

std::string ChildOutcome::describe() const {
  switch (end) {
  case End::Finished:
    return "finished";
  case End::Crashed:
    return "crashed (signal " + signalName(signal) + ")";
  case End::Exited:
    return "ended the process with exit code " + std::to_string(exitCode);
  case End::TimedOut:
    return "gave no answer within " + std::to_string(limitSeconds) + " s";
  case End::Escaped:
    return "let an exception escape" + (escaped.empty() ? std::string() : " (" + escaped + ")");
  case End::Forged:
    return "wrote into the tool's own channel (bytes that are no word of the tool's)";
  }
  return "";
}

#ifdef _WIN32

bool canRunInChild() { return false; }

ChildOutcome runInChild(const std::function<void(ChildChannel&)>&, int, const std::string&,
                        const std::function<void(const ChildOutcome&)>&) {
  ChildOutcome outcome;
  outcome.end = ChildOutcome::End::Exited;
  outcome.exitCode = 1;
  return outcome;
}

#else

bool canRunInChild() { return true; }

ChildOutcome runInChild(const std::function<void(ChildChannel&)>& body, int seconds,
                        const std::string& phase,
                        const std::function<void(const ChildOutcome&)>& beforeStopping) {
  ChildOutcome outcome;
  outcome.phase = phase;
  outcome.limitSeconds = seconds;
  int channel[2];
  int stop[2];
  int woken[2];
  if (!makePipe(channel, true) || !makePipe(stop, true) || !makePipe(woken, true)) {
    outcome.end = ChildOutcome::End::Exited;
    outcome.exitCode = -1;
    return outcome;
  }
  fcntl(woken[1], F_SETFL, fcntl(woken[1], F_GETFL) | O_NONBLOCK);
  fcntl(stop[1], F_SETFL, fcntl(stop[1], F_GETFL) | O_NONBLOCK);
  const std::string key = drawKey();
  std::fflush(nullptr);
  stopReceived = 0;
  killedAtOnce = 0;
  ParentSignals signals;
  signals.block();
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    close(stop[1]);
    close(woken[0]);
    close(woken[1]);
    runChildSide(body, channel[1], stop[0], key, signals);
  }
  close(channel[1]);
  close(stop[0]);
  WaitEnd end;
  ChannelReader reader(key);
  int status = 0;
  if (child > 0) {
    setpgid(child, child);
    runningChild = child;
    wakeFd = woken[1];
    toldChildFd = stop[1];
    signals.unblock();
    end = watchChild(child, channel[0], woken[0], seconds, reader, outcome);
    // The child and whatever it started: its process group, while the
    // child's number is still reserved (it is not yet reaped).
    kill(-child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    signals.unblock();
  }
  runningChild = 0;
  wakeFd = -1;
  toldChildFd = -1;
  for (const int fd : {channel[0], stop[1], woken[0], woken[1]}) {
    close(fd);
  }
  signals.restore();
  if (child < 0) {
    outcome.end = ChildOutcome::End::Exited;
    outcome.exitCode = -1;
    return outcome;
  }
  judge(status, end, reader, outcome);
  if (outcome.end != ChildOutcome::End::Finished || stopReceived != 0) {
    for (const std::string& temporary : reader.temporaries) {
      unlink(temporary.c_str());
    }
  }
  if (stopReceived != 0) {
    // Stopped by the user: the parent ends the way it would have.
    const int signal = stopReceived;
    if (beforeStopping) {
      beforeStopping(outcome);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return outcome;
}

#endif

} // namespace zav::host
