// Where an output lands: a regular file is replaced whole, a link keeps
// pointing at the file it names, and a device is written, never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "host/tool/command_line.h"
#include "host/tool/output_file.h"

namespace zav::tool {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

class OutputFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("zav_output_file_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "old.csv") << "old content";
  }
  void TearDown() override { fs::remove_all(dir); }

  // The folder holds nothing but these names: no temporary file is left.
  void expectOnly(std::initializer_list<std::string> names) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      ++count;
      EXPECT_NE(std::find(names.begin(), names.end(), entry.path().filename().string()),
                names.end())
          << entry.path();
    }
    EXPECT_EQ(count, names.size());
  }

  fs::path dir;
};

TEST_F(OutputFileTest, ReplacesTheOldFileOnlyWhenCommitted) {
  { OutputFile unfinished((dir / "old.csv").string()); }
  EXPECT_EQ(contentOf(dir / "old.csv"), "old content");
  OutputFile finished((dir / "old.csv").string());
  finished.commit("new content");
  EXPECT_EQ(contentOf(dir / "old.csv"), "new content");
  expectOnly({"old.csv"});
}

#ifndef _WIN32
TEST_F(OutputFileTest, ThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  fs::create_symlink("old.csv", dir / "link.csv");
  OutputFile output((dir / "link.csv").string());
  output.commit("new content");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.csv")));
  EXPECT_EQ(contentOf(dir / "old.csv"), "new content");
  expectOnly({"old.csv", "link.csv"});
}

TEST(OutputFileOnADevice, IsWrittenInPlaceAndStaysADevice) {
  OutputFile output("/dev/null");
  output.commit("new content");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(OutputFileOnADevice, FullDeviceFailsTheWrite) {
  OutputFile output("/dev/full");
  EXPECT_THROW(output.commit("new content"), ToolError);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}
#endif

} // namespace
} // namespace zav::tool
