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

// The child running now, for the stop handler: the child runs in a process
// group of its own (so that what the module starts ends with it), which a
// terminal's interrupt does not reach, so the parent passes a stop on.
volatile std::sig_atomic_t runningChild = 0;
volatile std::sig_atomic_t stopReceived = 0;

extern "C" void passStopOn(int signal) {
  stopReceived = signal;
  if (runningChild > 0) {
    kill(-static_cast<pid_t>(runningChild), signal);
  }
}

constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
#endif

} // namespace

void ChildChannel::send(char type, const std::string& payload) {
  sendRecord(fd, type, key, payload);
}

void ChildChannel::limit(int seconds, const std::string& phase) {
  send(kLimit, std::to_string(seconds) + " " + phase);
}

void ChildChannel::result(const std::string& payload) { send(kResult, payload); }

void ChildChannel::removeIfLost(const std::string& path) { send(kTemporary, path); }

std::string signalName(int signal) {
  const char* name = nullptr;
  switch (signal) {
#ifndef _WIN32
  case SIGSEGV:
    name = "SIGSEGV";
    break;
  case SIGBUS:
    name = "SIGBUS";
    break;
  case SIGABRT:
    name = "SIGABRT";
    break;
  case SIGILL:
    name = "SIGILL";
    break;
  case SIGFPE:
    name = "SIGFPE";
    break;
  case SIGKILL:
    name = "SIGKILL";
    break;
  case SIGALRM:
    name = "SIGALRM";
    break;
  case SIGTERM:
    name = "SIGTERM";
    break;
  case SIGTRAP:
    name = "SIGTRAP";
    break;
#endif
  default:
    break;
  }
  return std::to_string(signal) + (name != nullptr ? std::string(", ") + name : std::string());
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
  }
  return "";
}

#ifdef _WIN32

bool canRunInChild() { return false; }

ChildOutcome runInChild(const std::function<void(ChildChannel&)>&, int, const std::string&) {
  return ChildOutcome{ChildOutcome::End::Exited, {}, 0, 1, {}, 0, {}};
}

#else

bool canRunInChild() { return true; }

ChildOutcome runInChild(const std::function<void(ChildChannel&)>& body, int seconds,
                        const std::string& phase) {
  ChildOutcome outcome;
  outcome.phase = phase;
  outcome.limitSeconds = seconds;
  int channel[2];
  if (pipe(channel) != 0) {
    outcome.end = ChildOutcome::End::Exited;
    outcome.exitCode = -1;
    return outcome;
  }
  const std::string key = drawKey();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    outcome.end = ChildOutcome::End::Exited;
    outcome.exitCode = -1;
    return outcome;
  }
  if (child == 0) {
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL); // a parent killed does not leave it running
#endif
    setpgid(0, 0);
    // Out of the terminal's foreground group, a write to the terminal would
    // stop the child where the terminal has tostop set.
    std::signal(SIGTTOU, SIG_IGN);
    close(channel[0]);
    // A crash ends the child by its signal, for the parent to name, also where
    // a sanitizer would catch it (its checks of memory use stay on).
    for (const int crash : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
      std::signal(crash, SIG_DFL);
    }
    childChannelFd = channel[1];
    childKey = key;
    std::set_terminate(onTerminate);
    ChildChannel toParent(channel[1], key);
    try {
      body(toParent);
    } catch (const std::exception& error) {
      // Never into the parent's code, which the child shares.
      sendRecord(channel[1], kEscape, key, error.what());
      _exit(70);
    } catch (...) {
      sendRecord(channel[1], kEscape, key, "");
      _exit(70);
    }
    std::fflush(nullptr);
    _exit(0);
  }
  close(channel[1]);
  setpgid(child, child);
  struct sigaction passOn {};
  passOn.sa_handler = passStopOn;
  sigemptyset(&passOn.sa_mask);
  struct sigaction previous[std::size(kStops)];
  stopReceived = 0;
  runningChild = child;
  for (std::size_t i = 0; i < std::size(kStops); ++i) {
    sigaction(kStops[i], &passOn, &previous[i]);
    if (previous[i].sa_handler == SIG_IGN) {
      sigaction(kStops[i], &previous[i], nullptr); // ignored here, not passed on
    }
  }

  using Steady = std::chrono::steady_clock;
  auto deadline = Steady::now() + std::chrono::seconds(seconds);
  std::string received;
  std::vector<std::string> temporaries;
  bool gotResult = false;
  bool timedOut = false;
  bool forged = false; // bytes without the key came: nothing after them is read
  int status = 0;
  bool reaped = false;
  const auto takeRecords = [&] {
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
      if (type == kLimit) {
        const std::size_t space = payload.find(' ');
        outcome.limitSeconds = std::atoi(payload.substr(0, space).c_str());
        outcome.phase = space == std::string::npos ? "" : payload.substr(space + 1);
        deadline = Steady::now() + std::chrono::seconds(outcome.limitSeconds);
      } else if (type == kResult) {
        outcome.result = std::move(payload);
        gotResult = true;
      } else if (type == kEscape) {
        outcome.escaped = std::move(payload);
        outcome.end = ChildOutcome::End::Escaped;
      } else if (type == kTemporary) {
        temporaries.push_back(std::move(payload));
      }
    }
  };
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    // Once the result is in, the child's end counts even while a process it
    // started keeps the channel open.
    const long long wait = gotResult ? std::min<long long>(left, 50) : left;
    pollfd waiting{channel[0], POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(std::min<long long>(wait, 1000000)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      if (gotResult && waitpid(child, &status, WNOHANG) == child) {
        reaped = true;
        break;
      }
      continue; // the deadline is checked above
    }
    char buffer[65536];
    const ssize_t n = read(channel[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break; // the child closed its end: it has ended
    }
    if (!forged) {
      received.append(buffer, static_cast<std::size_t>(n));
      takeRecords();
    }
  }
  close(channel[0]);
  // The child and whatever it started: its process group. A group with no
  // process left is gone, and its number is reserved while the child is not
  // yet reaped.
  kill(-child, SIGKILL);
  while (!reaped && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  runningChild = 0;
  for (std::size_t i = 0; i < std::size(kStops); ++i) {
    sigaction(kStops[i], &previous[i], nullptr);
  }
  if (forged) {
    gotResult = false;
  }
  if (timedOut) {
    outcome.end = ChildOutcome::End::TimedOut;
  } else if (outcome.end == ChildOutcome::End::Escaped) {
    // said by the terminate handler
  } else if (WIFSIGNALED(status)) {
    outcome.end = ChildOutcome::End::Crashed;
    outcome.signal = WTERMSIG(status);
  } else if (gotResult && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    outcome.end = ChildOutcome::End::Finished;
  } else {
    outcome.end = ChildOutcome::End::Exited;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (outcome.end != ChildOutcome::End::Finished) {
    for (const std::string& temporary : temporaries) {
      unlink(temporary.c_str());
    }
  }
  if (stopReceived != 0) {
    // Stopped by the user: the parent ends the way it would have.
    std::raise(stopReceived);
  }
  return outcome;
}

#endif

} // namespace zav::host
