// How an output is written: a regular file is replaced whole, through a
// temporary file that keeps its mode; a link keeps pointing at the file it
// names; a device, a FIFO and the tool's own streams are written in place,
// never replaced. Each case also checks that nothing else is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>

#include "host/tool/command_line.h"
#include "host/tool/output_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zav::tool {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// A folder of the test's own, for this process alone.
fs::path freshDirectory(const std::string& what) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("zav_output_" + what + "_" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
       std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The folder's names, sorted.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(OutputFile, IsReplacedOnlyWhenCommitted) {
  const fs::path dir = freshDirectory("commit");
  std::ofstream(dir / "old.csv") << "old content";
  { OutputFile unfinished((dir / "old.csv").string()); }
  EXPECT_EQ(contentOf(dir / "old.csv"), "old content");
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"old.csv"})) << "no temporary file left";
  fs::remove_all(dir);
}

#ifndef _WIN32
// Writes `content` to `path` through an OutputFile; the error it gave, or "".
std::string written(const std::string& path, const std::string& content) {
  try {
    OutputFile output(path);
    output.commit(content);
    return "";
  } catch (const ToolError& error) {
    return error.what();
  }
}

// Runs `body` in a child process of the test, for what changes the process
// itself (its streams, its limits, its user); the text it returns comes back.
std::string inChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) {
    return "no pipe";
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const std::string said = body();
    (void)!write(channel[1], said.data(), said.size());
    _exit(0);
  }
  close(channel[1]);
  std::string said;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0) {
    said.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) {
    return "the child ended by signal " + std::to_string(WTERMSIG(status));
  }
  return said;
}

unsigned modeOf(const fs::path& path) {
  struct stat status {};
  lstat(path.c_str(), &status);
  return static_cast<unsigned>(status.st_mode) & 07777u;
}

// One way of finding an output, what the tool must make of it, and what must
// be left in its folder.
struct OutputCase {
  const char* name;
  // Makes the output in `dir`; returns the path handed to the tool.
  std::function<std::string(const fs::path& dir)> prepare;
  const char* error; // a part of the error expected, or "" for success
  // Checks what was left in `dir`.
  std::function<void(const fs::path& dir)> check;
};

void expectOld(const fs::path& dir) {
  EXPECT_EQ(contentOf(dir / "o.csv"), "old content");
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"o.csv"})) << "no temporary file left";
}

std::string oldFile(const fs::path& dir, unsigned mode) {
  std::ofstream(dir / "o.csv") << "old content";
  chmod((dir / "o.csv").c_str(), mode);
  return (dir / "o.csv").string();
}

// The replaced file holds the new content and the given mode; nothing else
// is in its folder but `others`.
std::function<void(const fs::path&)> replacedWithMode(unsigned mode,
                                                      std::set<std::string> others = {}) {
  return [mode, others](const fs::path& dir) {
    EXPECT_EQ(contentOf(dir / "o.csv"), "new content");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "o.csv")));
    EXPECT_EQ(modeOf(dir / "o.csv"), mode);
    std::set<std::string> expected = others;
    expected.insert("o.csv");
    EXPECT_EQ(namesIn(dir), expected) << "no temporary file left";
  };
}

unsigned umaskMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

const OutputCase kOutputCases[] = {
    {"NewFileGetsTheUmasksMode", [](const fs::path& dir) { return (dir / "o.csv").string(); }, "",
     [](const fs::path& dir) { replacedWithMode(umaskMode())(dir); }},
    {"GroupWritableFileKeepsItsMode", [](const fs::path& dir) { return oldFile(dir, 0664); }, "",
     replacedWithMode(0664)},
    {"PrivateFileStaysPrivate", [](const fs::path& dir) { return oldFile(dir, 0600); }, "",
     replacedWithMode(0600)},
    {"LinkWritesTheFileItNamesAndStaysALink",
     [](const fs::path& dir) {
       oldFile(dir, 0640);
       fs::create_symlink("o.csv", dir / "link.csv");
       return (dir / "link.csv").string();
     },
     "",
     [](const fs::path& dir) {
       EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.csv")));
       replacedWithMode(0640, {"link.csv"})(dir);
     }},
    {"DanglingLinkCreatesTheFileItNames",
     [](const fs::path& dir) {
       fs::create_symlink("o.csv", dir / "link.csv");
       return (dir / "link.csv").string();
     },
     "",
     [](const fs::path& dir) {
       EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.csv")));
       replacedWithMode(umaskMode(), {"link.csv"})(dir);
     }},
    {"LinkPlantedAtTheOldTemporaryNameIsNotFollowed",
     [](const fs::path& dir) {
       std::ofstream(dir / "victim") << "victim";
       for (int pid = getpid(), i = 0; i < 2; ++i, pid = getppid()) {
         fs::create_symlink(dir / "victim",
                            dir / ("o.csv.zav-host-" + std::to_string(pid) + ".tmp"));
       }
       return oldFile(dir, 0644);
     },
     "",
     [](const fs::path& dir) {
       EXPECT_EQ(contentOf(dir / "victim"), "victim");
       EXPECT_EQ(contentOf(dir / "o.csv"), "new content");
       EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "o.csv")));
     }},
    {"LongNameKeepsItsTemporaryNameWithinTheLimit",
     [](const fs::path& dir) {
       const std::string name(250, 'n');
       std::ofstream(dir / name) << "old content";
       return (dir / name).string();
     },
     "",
     [](const fs::path& dir) {
       EXPECT_EQ(contentOf(dir / std::string(250, 'n')), "new content");
       EXPECT_EQ(namesIn(dir).size(), 1u);
     }},
    {"DirectoryIsRefused", [](const fs::path& dir) { return dir.string(); }, "it is a directory",
     [](const fs::path& dir) { EXPECT_TRUE(namesIn(dir).empty()); }},
    {"MissingFolderSaysWhy",
     [](const fs::path& dir) { return (dir / "nowhere" / "o.csv").string(); },
     "No such file or directory", [](const fs::path& dir) { EXPECT_TRUE(namesIn(dir).empty()); }},
    {"FifoIsWrittenInPlace",
     [](const fs::path& dir) {
       mkfifo((dir / "o.csv").c_str(), 0644);
       return (dir / "o.csv").string();
     },
     "",
     [](const fs::path& dir) {
       EXPECT_TRUE(fs::is_fifo(dir / "o.csv"));
       EXPECT_EQ(namesIn(dir), (std::set<std::string>{"o.csv"}));
     }},
};

class OutputCases : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputCases, AreWrittenTheirWay) {
  const OutputCase& c = GetParam();
  const fs::path dir = freshDirectory(c.name);
  const std::string path = c.prepare(dir);
  // A FIFO is written once a reader has it open.
  const int reader = fs::is_fifo(path) ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  const std::string error = written(path, "new content");
  if (*c.error == '\0') {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << "the error names the path: " << error;
  }
  if (reader >= 0) {
    char buffer[64] = {};
    EXPECT_EQ(read(reader, buffer, sizeof buffer - 1), 11);
    EXPECT_STREQ(buffer, "new content");
    close(reader);
  }
  c.check(dir);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputCases, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputFileOnADevice, IsWrittenInPlaceAndStaysADevice) {
  EXPECT_EQ(written("/dev/null", "new content"), "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  const std::string full = written("/dev/full", "new content");
  EXPECT_NE(full.find("cannot write /dev/full: No space left on device"), std::string::npos)
      << full;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A pipe or a socket reached through /dev/fd or /proc (`--csv /dev/stdout |
// cat`, `--csv >(wc -l)`): written in place, though its link leads to no path.
TEST(OutputFileOnAPipeOrSocket, IsWrittenInPlace) {
  for (const bool socket : {false, true}) {
    int ends[2];
    ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK); // nothing written fails the test, not blocks it
    for (const std::string through : {"/dev/fd/", "/proc/self/fd/"}) {
      EXPECT_EQ(written(through + std::to_string(ends[1]), "new content"), "") << through;
      char got[32] = {};
      EXPECT_EQ(read(ends[0], got, sizeof got), 11) << through;
      EXPECT_STREQ(got, "new content");
    }
    close(ends[0]);
    close(ends[1]);
  }
}

// Two outputs that are one file are refused, also where one is a link to a
// file that does not exist yet and the other names that file.
TEST(SameFile, FollowsLinksToFilesNotYetThere) {
  const fs::path dir = freshDirectory("same");
  fs::create_symlink("o2.csv", dir / "link.csv");
  EXPECT_TRUE(sameFile((dir / "link.csv").string(), (dir / "o2.csv").string()));
  EXPECT_TRUE(sameFile((dir / "o2.csv").string(), (dir / "." / "link.csv").string()));
  EXPECT_FALSE(sameFile((dir / "link.csv").string(), (dir / "o3.csv").string()));
  fs::remove_all(dir);
}

// The tool's own stdout, redirected to a file: the output goes where the
// stream is, after what was written there, and the file stays whole.
TEST(OutputFileOnTheToolsOwnStream, IsWrittenAtTheStreamsPlace) {
  const fs::path dir = freshDirectory("stream");
  const fs::path log = dir / "log.txt";
  struct StreamCase {
    int flags;
    const char* before; // in the file before the stream opens it
    const char* expected;
  };
  const StreamCase cases[] = {
      {O_WRONLY | O_APPEND, "precious\n", "precious\nstart\nnew content\ndone\n"},
      {O_WRONLY | O_TRUNC, "precious\n", "start\nnew content\ndone\n"},
  };
  for (const StreamCase& c : cases) {
    std::ofstream(log) << c.before;
    const std::string said = inChild([&] {
      const int fd = open(log.c_str(), c.flags);
      dup2(fd, STDOUT_FILENO);
      std::fputs("start\n", stdout);
      std::string error = written("/dev/stdout", "new content\n");
      std::fputs("done\n", stdout);
      std::fflush(stdout);
      return error;
    });
    EXPECT_EQ(said, "");
    EXPECT_EQ(contentOf(log), c.expected);
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"log.txt"}));
  }
  fs::remove_all(dir);
}

// With the file-size limit at a few bytes, the tool's own write fails (with
// SIGXFSZ ignored while the tool writes): the error says so, the old file
// stays, and no other file is left.
TEST(OutputFileBeyondTheFileSizeLimit, FailsWithTheReasonAndKeepsTheOldFile) {
  const fs::path dir = freshDirectory("limit");
  const std::string path = oldFile(dir, 0644);
  const std::string said = inChild([&] {
    const rlimit few{4, 4};
    setrlimit(RLIMIT_FSIZE, &few);
    return written(path, "new content that is longer than the limit");
  });
  EXPECT_NE(said.find("cannot write " + path + ": File too large"), std::string::npos) << said;
  expectOld(dir);
  fs::remove_all(dir);
}

// A module that changes the working directory sends no output elsewhere:
// the path is resolved when the output is opened.
TEST(OutputFileWithARelativePath, IsResolvedWhenOpened) {
  const fs::path dir = freshDirectory("relative");
  fs::create_directories(dir / "elsewhere");
  const std::string said = inChild([&] {
    fs::current_path(dir);
    OutputFile output("o.csv");
    fs::current_path(dir / "elsewhere");
    try {
      output.commit("new content");
    } catch (const ToolError& error) {
      return std::string(error.what());
    }
    return std::string();
  });
  EXPECT_EQ(said, "");
  EXPECT_EQ(contentOf(dir / "o.csv"), "new content");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  fs::remove_all(dir);
}

// As a user who may not write them: a read-only file and a file in a
// read-only folder are refused with the system's reason and stay as they
// were. Run as root, the test drops to an unprivileged user in a child.
TEST(OutputFileTheUserMayNotWrite, IsRefusedWithTheReason) {
  const fs::path dir = freshDirectory("refused");
  fs::permissions(dir, fs::perms::all);
  struct RefusedCase {
    const char* name;
    unsigned fileMode;
    unsigned folderMode;
  };
  const RefusedCase cases[] = {{"read-only file", 0444, 0777}, {"read-only folder", 0644, 0555}};
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir / "d");
    const std::string path = oldFile(dir / "d", c.fileMode);
    chmod((dir / "d").c_str(), c.folderMode);
    const std::string said = inChild([&] {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        return std::string("skip: no unprivileged user to become");
      }
      return written(path, "new content");
    });
    if (said.rfind("skip: ", 0) == 0) {
      GTEST_SKIP() << said.substr(6);
    }
    EXPECT_NE(said.find("cannot write " + path + ": Permission denied"), std::string::npos) << said;
    chmod((dir / "d").c_str(), 0755);
    expectOld(dir / "d");
    EXPECT_EQ(modeOf(dir / "d" / "o.csv"), c.fileMode);
    fs::remove_all(dir / "d");
  }
  fs::remove_all(dir);
}

// A full file system: the write fails with the reason and the old file stays.
// Needs a small file system the test may mount (as root, outside most
// containers); skipped elsewhere.
TEST(OutputFileOnAFullFileSystem, FailsWithTheReasonAndKeepsTheOldFile) {
  const fs::path dir = freshDirectory("full");
  if (mount("zav-full", dir.c_str(), "tmpfs", 0, "size=16k") != 0) {
    const std::string reason = std::strerror(errno);
    fs::remove_all(dir);
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << reason;
  }
  const std::string path = oldFile(dir, 0644);
  const std::string error = written(path, std::string(64 * 1024, 'x'));
  EXPECT_NE(error.find("cannot write " + path + ": No space left on device"), std::string::npos)
      << error;
  expectOld(dir);
  umount(dir.c_str());
  fs::remove_all(dir);
}
#endif

} // namespace
} // namespace zav::tool
