#include "host/tool/output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "host/child_process.h"
#include "host/tool/command_line.h"
#include "host/tool/module_guard.h"
#include "host/tool/pin_value.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace zav::tool {
namespace {

namespace fs = std::filesystem;

// The longest name a directory entry may have.
#ifdef NAME_MAX
constexpr std::size_t kLongestName = NAME_MAX;
#else
constexpr std::size_t kLongestName = 255;
#endif

ToolError cannotWrite(const std::string& path, int error, const std::string& step = "") {
  return ToolError("cannot write " + path + ": " + std::strerror(error) +
                   (step.empty() ? "" : " (" + step + ")"));
}

// A regular file is replaced only whole, through a temporary file beside it:
// where that folder refuses the temporary file or the rename, the user is told
// why a file that `echo x >` could write is not written.
constexpr const char* kNoTemporary =
    "no temporary file can be made in its folder, and a file is replaced only whole";
constexpr const char* kNoRename = "the finished file cannot be renamed over it in its folder "
                                  "(a sticky folder lets only the file's owner replace it)";

// The path made absolute with each link it ends in followed, also a link to a
// file that does not exist yet (writing it creates that file, as a shell's
// redirection does). A loop of links is left for the open to report.
std::string followedLinks(const std::string& path) {
  std::error_code error;
  fs::path followed = fs::absolute(path, error);
  if (error) {
    followed = path;
  }
  for (int links = 0; links < 40; ++links) {
    if (!fs::is_symlink(fs::symlink_status(followed, error))) {
      break;
    }
    const fs::path named = fs::read_symlink(followed, error);
    if (error) {
      break;
    }
    followed = named.is_absolute() ? named : followed.parent_path() / named;
  }
  return followed.lexically_normal().string();
}

#ifndef _WIN32
// The temporary files open now, for the interrupt handler of a tool that
// writes without a child process (`zav-host html`) to remove: a fixed table of
// C strings, as a signal handler may touch nothing else.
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

void remember(const std::string& temporary) {
  static const bool handlersSet = [] {
    for (const int stop : host::stopSignals()) {
      struct sigaction previous {};
      sigaction(stop, nullptr, &previous);
      if (previous.sa_handler == SIG_DFL) {
        std::signal(stop, removeTemporariesAndStop);
      }
    }
    return true;
  }();
  (void)handlersSet;
  if (temporary.size() >= kLongestPath) {
    return;
  }
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (!inUse[i].load()) {
      std::memcpy(temporaries[i], temporary.c_str(), temporary.size() + 1);
      inUse[i].store(true);
      return;
    }
  }
}

void forget(const std::string& temporary) {
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (inUse[i].load() && temporary == temporaries[i]) {
      inUse[i].store(false);
    }
  }
}

// The tool's own descriptor that names the same file as `status`: its stdout
// or stderr, or N of a path /dev/fd/N or /proc/self/fd/N (a socket can be
// written only through it); -1 when none.
int ownStream(const std::string& path, const struct stat& status) {
  std::vector<int> candidates = {STDOUT_FILENO, STDERR_FILENO};
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::string digits = path.substr(std::min(path.size(), prefix.size()));
    if (path.compare(0, prefix.size(), prefix) == 0 && !digits.empty() && digits.size() < 9 &&
        digits.find_first_not_of("0123456789") == std::string::npos) {
      candidates.push_back(std::stoi(digits));
    }
  }
  for (const int fd : candidates) {
    struct stat stream {};
    if (fstat(fd, &stream) == 0 && stream.st_dev == status.st_dev &&
        stream.st_ino == status.st_ino) {
      return fd;
    }
  }
  return -1;
}

// The mode a new file gets: what the umask leaves of rw-rw-rw-.
unsigned newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

// While it lives, a write beyond the file-size limit fails with EFBIG, for
// the tool to report, instead of ending the process by SIGXFSZ.
class FileSizeSignalIgnored {
public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous);
  }
  ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &previous, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
  struct sigaction previous {};
};
#else
void forget(const std::string&) {}
#endif

// Writes all of `content`; false with errno set where a write fails.
bool writeAll(int fd, const std::string& content) {
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
#ifdef _WIN32
    const int n = _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(left, 1 << 30)));
#else
    const ssize_t n = write(fd, data, left);
#endif
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = EIO;
      }
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

int closeFile(int fd) {
#ifdef _WIN32
  return _close(fd);
#else
  return close(fd);
#endif
}

} // namespace

OutputFile::OutputFile(std::string named) : path(std::move(named)) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  target = error ? path : absolute.lexically_normal().string();
  // The kernel follows every link here, also those of /proc and /dev/fd that
  // name a pipe or a socket and lead to no path.
  struct stat status {};
  unsigned mode = 0;
  long owner = -1;
  long group = -1;
  if (stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      throw ToolError("cannot write " + path + ": it is a directory");
    }
#ifndef _WIN32
    streamFd = ownStream(path, status);
    if (streamFd >= 0) {
      how = Way::OwnStream;
      return;
    }
#endif
    // A regular file is replaced beside the file its links lead to; anything
    // else (a device, pipe, FIFO or socket), and a file no path leads to, is
    // written through the path as named.
    const std::string followed = followedLinks(path);
    struct stat reached {};
    if (!S_ISREG(status.st_mode) || stat(followed.c_str(), &reached) != 0 ||
        reached.st_dev != status.st_dev || reached.st_ino != status.st_ino) {
      how = Way::InPlace;
      return;
    }
    target = followed;
#ifndef _WIN32
    // A file that `echo x > file` may not write is not replaced either.
    if (access(target.c_str(), W_OK) != 0) {
      throw cannotWrite(path, errno);
    }
    mode = static_cast<unsigned>(status.st_mode) & 07777u;
    owner = static_cast<long>(status.st_uid);
    group = static_cast<long>(status.st_gid);
#endif
  } else if (errno != ENOENT) {
    throw cannotWrite(path, errno);
  } else {
    target = followedLinks(path); // a dangling link creates the file it names
#ifndef _WIN32
    mode = newFileMode();
#endif
  }
  createTemporary(mode, owner, group);
}

#ifndef _WIN32
void OutputFile::createTemporary(unsigned mode, long owner, long group) {
  // ".NAME.XXXXXX" beside the target, NAME cut so that the whole stays a
  // name the file system takes. mkstemp creates it exclusively: a link
  // planted at the name fails the creation rather than being followed.
  const fs::path where(target);
  const std::string suffix = ".XXXXXX";
  std::string name = where.filename().string();
  name = "." + name.substr(0, std::min(name.size(), kLongestName - 1 - suffix.size())) + suffix;
  std::string pattern = (where.parent_path() / name).string();
  temporaryFd = mkostemp(pattern.data(), O_CLOEXEC);
  if (temporaryFd < 0) {
    throw cannotWrite(path, errno, errno == EACCES || errno == EROFS ? kNoTemporary : "");
  }
  temporary = pattern;
  remember(temporary);
  guardTemporary(temporary);
  if (owner >= 0 && geteuid() == 0) {
    (void)!fchown(temporaryFd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
  }
  if (fchmod(temporaryFd, static_cast<mode_t>(mode)) != 0) {
    throw cannotWrite(path, errno);
  }
}
#else
void OutputFile::createTemporary(unsigned, long, long) {
  temporary = target + ".zav-host-" + std::to_string(_getpid()) + ".tmp";
  temporaryFd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, 0666);
  if (temporaryFd < 0) {
    const int error = errno;
    temporary.clear();
    throw cannotWrite(path, error);
  }
}
#endif

OutputFile::~OutputFile() {
  if (temporaryFd >= 0) {
    closeFile(temporaryFd);
  }
  if (!committed && !temporary.empty()) {
    std::error_code error;
    fs::remove(temporary, error);
    forget(temporary);
  }
}

void OutputFile::commit(const std::string& content) {
  if (guardStopAsked()) {
    return; // the user stopped the tool: the old file stays
  }
#ifndef _WIN32
  const FileSizeSignalIgnored fileSizeErrors;
#endif
  if (how == Way::OwnStream) {
    // After what the tool printed there, at the stream's own offset.
    std::fflush(stdout);
    std::fflush(stderr);
    if (!writeAll(streamFd, content)) {
      throw cannotWrite(path, errno);
    }
  } else if (how == Way::InPlace) {
    writeInPlace(content);
  } else {
    replace(content);
  }
  committed = true;
}

void OutputFile::writeInPlace(const std::string& content) {
#ifndef _WIN32
  int fd = -1;
  struct stat status {};
  if (stat(target.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
    // A FIFO that a reader holds open already is written at once; else the
    // tool says what it waits for, as long as no one reads (an interrupt
    // ends the wait).
    fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else if (errno == ENXIO) {
      std::fprintf(stderr, "zav-host: waiting for a reader of the FIFO %s (Ctrl-C ends the wait)\n",
                   printable(path).c_str());
      std::fflush(stderr);
      guardWait("waiting for a reader of the FIFO " + path);
    }
  }
  if (fd < 0) {
    fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
#else
  const int fd = _open(target.c_str(), _O_WRONLY | _O_BINARY);
#endif
  if (fd < 0) {
    throw cannotWrite(path, errno);
  }
  const bool written = writeAll(fd, content);
  const int error = errno;
  if (closeFile(fd) != 0 || !written) {
    throw cannotWrite(path, written ? errno : error);
  }
}

void OutputFile::replace(const std::string& content) {
  const bool written = writeAll(temporaryFd, content);
  const int error = errno;
  const int closed = closeFile(temporaryFd);
  temporaryFd = -1;
  if (!written || closed != 0) {
    throw cannotWrite(path, written ? errno : error);
  }
  if (guardStopAsked()) {
    throw ToolError("stopped before " + path + " was replaced");
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
#ifdef _WIN32
    // Windows renames onto no existing file.
    std::error_code replaced;
    fs::rename(temporary, target, replaced);
    if (!replaced) {
      forget(temporary);
      return;
    }
#endif
    throw cannotWrite(path, errno, errno == EPERM || errno == EACCES ? kNoRename : "");
  }
  forget(temporary);
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error) && !error) {
    return true;
  }
  // Links followed, also one to a file that does not exist yet.
  const auto resolved = [](const std::string& path) {
    std::error_code ignored;
    const fs::path followed = followedLinks(path);
    auto canonical = fs::weakly_canonical(followed, ignored);
    return (ignored ? followed : canonical).lexically_normal();
  };
  return resolved(a) == resolved(b);
}

} // namespace zav::tool
