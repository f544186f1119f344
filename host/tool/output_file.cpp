#include "host/tool/output_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/tool/command_line.h"
#include "host/tool/module_guard.h"

#ifdef _WIN32
#include <process.h>
#else
#include <csignal>

#include <unistd.h>
#endif

namespace zav::tool {
namespace {

int processId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

#ifndef _WIN32
// The temporary files open now, for the interrupt handler to remove: a fixed
// table of C strings, as a signal handler may touch nothing else.
constexpr int kMostTemporaries = 8;
constexpr std::size_t kLongestPath = 4096;
char temporaries[kMostTemporaries][kLongestPath];
std::atomic<bool> inUse[kMostTemporaries];

extern "C" void removeTemporariesAndStop(int signal) {
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (inUse[i].load()) {
      unlink(temporaries[i]);
    }
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

int remember(const std::string& temporary) {
  static const bool handlersSet = [] {
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
      std::signal(stop, removeTemporariesAndStop);
    }
    return true;
  }();
  (void)handlersSet;
  if (temporary.size() >= kLongestPath) {
    return -1;
  }
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (!inUse[i].load()) {
      std::memcpy(temporaries[i], temporary.c_str(), temporary.size() + 1);
      inUse[i].store(true);
      return i;
    }
  }
  return -1;
}

void forget(const std::string& temporary) {
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (inUse[i].load() && temporary == temporaries[i]) {
      inUse[i].store(false);
    }
  }
}
#else
int remember(const std::string&) { return -1; }
void forget(const std::string&) {}
#endif

} // namespace

OutputFile::OutputFile(std::string named) : path(std::move(named)), target(path) {
  std::error_code error;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
    const auto followed = std::filesystem::weakly_canonical(path, error);
    if (error) {
      throw ToolError("cannot write " + path + ": " + error.message());
    }
    target = followed.string();
  }
  const auto status = std::filesystem::status(target, error);
  if (std::filesystem::is_directory(status)) {
    throw ToolError("cannot write " + path + ": it is a directory");
  }
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return; // written in place by commit
  }
  temporary = target + ".zav-host-" + std::to_string(processId()) + ".tmp";
  remember(temporary);
  guardTemporary(temporary);
  stream.open(temporary, std::ios::binary | std::ios::trunc);
  if (!stream) {
    forget(temporary);
    throw ToolError("cannot write " + path);
  }
}

OutputFile::~OutputFile() {
  if (!committed && !temporary.empty()) {
    stream.close();
    std::error_code error;
    std::filesystem::remove(temporary, error);
    forget(temporary);
  }
}

void OutputFile::commit(const std::string& content) {
  if (temporary.empty()) {
    stream.open(target, std::ios::binary);
    stream << content;
    stream.close();
    if (!stream) {
      throw ToolError("cannot write " + path);
    }
    committed = true;
    return;
  }
  stream << content;
  stream.close();
  if (!stream) {
    throw ToolError("cannot write " + path);
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    throw ToolError("cannot write " + path + ": " + error.message());
  }
  committed = true;
  forget(temporary);
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error) && !error) {
    return true;
  }
  const auto resolved = [](const std::string& path) {
    std::error_code ignored;
    auto absolute = std::filesystem::absolute(path, ignored);
    auto canonical = std::filesystem::weakly_canonical(absolute, ignored);
    return (ignored ? absolute : canonical).lexically_normal();
  };
  return resolved(a) == resolved(b);
}

} // namespace zav::tool
