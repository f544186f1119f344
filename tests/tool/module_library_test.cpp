// A module library built for another machine or system is said to be one,
// rather than reported with the loader's "no such file".
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/module_library.h"

namespace zav::host {
namespace {

namespace fs = std::filesystem;

// The first bytes of a library: an ELF header for `machine`, or a PE file.
std::vector<char> elfHeader(std::uint16_t machine) {
  std::vector<char> bytes(4096, '\0');
  const char magic[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::copy(std::begin(magic), std::end(magic), bytes.begin());
  bytes[16] = 3; // a shared object
  bytes[18] = static_cast<char>(machine & 0xFF);
  bytes[19] = static_cast<char>(machine >> 8);
  return bytes;
}

std::vector<char> peHeader(std::uint16_t machine) {
  std::vector<char> bytes(4096, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = static_cast<char>(0x80);
  const char pe[] = {'P', 'E', 0, 0};
  std::copy(std::begin(pe), std::end(pe), bytes.begin() + 0x80);
  bytes[0x84] = static_cast<char>(machine & 0xFF);
  bytes[0x85] = static_cast<char>(machine >> 8);
  return bytes;
}

TEST(ModuleLibraryOfAnotherMachine, IsSaidToBeOne) {
  struct Case {
    const char* name;
    std::vector<char> bytes;
    const char* said;
  };
#if defined(_WIN32)
  const Case cases[] = {{"elf", elfHeader(62), "built for another machine (x86-64, ELF)"},
                        {"s390", peHeader(0x01C4), "built for another machine"}};
#else
  const Case cases[] = {{"s390", elfHeader(22), "built for another machine (IBM S/390, ELF)"},
                        {"pe", peHeader(0x8664), "built for another machine (x86-64, Windows)"}};
#endif
  for (const Case& c : cases) {
    const fs::path path = fs::temp_directory_path() / (std::string("zav_other_") + c.name + ".sem");
    std::ofstream(path, std::ios::binary)
        .write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    std::string error;
    EXPECT_EQ(ModuleLibrary::open(path.string(), error), nullptr);
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_NE(error.find("zav-host is built for"), std::string::npos) << error;
    fs::remove(path);
  }
}

} // namespace
} // namespace zav::host
