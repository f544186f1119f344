/*
 * Opens a module library with the platform's loader, looks up its two entry points, and closes it
 * when the ModuleLibrary is destroyed. When loading fails, open reads the file's header to see
 * whether it is built for another machine or system, and puts that reason in the error instead of
 * the loader's. open returns null with `error` set on every failure, so a returned library always
 * has both entry points.
 */
#include "host/module_library.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zav::host {
namespace {

#ifdef _WIN32
void* loadLibrary(const std::string& path, std::string& error) {
  // LoadLibrary recognises a path by its backslashes; a name with forward
  // slashes alone may be looked for along the DLL search path instead.
  std::string windowsPath = path;
  // The copy is what gets changed, so the error message still shows the path as the caller gave
  // it.
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  HMODULE module = LoadLibraryA(windowsPath.c_str());
  if (module == nullptr) {
    error = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
  }
  return reinterpret_cast<void*>(module);
}
void* findSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
void* loadLibrary(const std::string& path, std::string& error) {
  // A bare file name would send dlopen searching the library path.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves every symbol during the load, so a missing symbol fails here and not at its
  // first call. RTLD_LOCAL keeps the library's symbols out of the lookup for later loads.
  void* library = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "cannot load " + path;
  }
  return library;
}
void* findSymbol(void* library, const char* name) { return dlsym(library, name); }
void closeLibrary(void* library) { dlclose(library); }
#endif

// The machines a module library may be built for: ELF's and PE's numbers.
struct Machine {
  std::uint16_t elf;
  std::uint16_t pe;
  const char* name;
};
// A PE number of 0 means the row has no PE number. machineName never matches 0, so a PE file never
// maps to such a row.
constexpr Machine kMachines[] = {
    {3, 0x014C, "x86 (32-bit)"},  {62, 0x8664, "x86-64"},
    {40, 0x01C0, "ARM (32-bit)"}, {183, 0xAA64, "ARM64"},
    {243, 0x5064, "RISC-V"},      {8, 0x0166, "MIPS"},
    {20, 0x01F0, "PowerPC"},      {21, 0, "PowerPC 64-bit"},
    {22, 0, "IBM S/390"},         {2, 0, "SPARC"},
    {43, 0, "SPARC V9"},          {258, 0x6264, "LoongArch"},
};

// The machine this tool is built for.
constexpr std::uint16_t kOwnElfMachine =
#if defined(__x86_64__) || defined(_M_X64)
    62;
#elif defined(__i386__) || defined(_M_IX86)
    3;
#elif defined(__aarch64__) || defined(_M_ARM64)
    183;
#elif defined(__arm__) || defined(_M_ARM)
    40;
#elif defined(__riscv)
    243;
#else
    // With 0, machineName finds no name, so otherMachine compares only the file format.
    0; // another: not compared
#endif

const char* machineName(std::uint16_t number, bool pe) {
  for (const Machine& machine : kMachines) {
    if ((pe ? machine.pe : machine.elf) == number && number != 0) {
      return machine.name;
    }
  }
  return nullptr;
}

// Builds the value from the last byte down. For example, the bytes 0x3E 0x00 give 0x003E, which is
// 62.
std::uint32_t littleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = value << 8 | bytes[i];
  }
  return value;
}

// "it is built for ARM64; zav-host is built for x86-64" where the file's
// header names another machine or system than the tool's; "" otherwise.
std::string otherMachine(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char head[64] = {};
  file.read(reinterpret_cast<char*>(head), sizeof head);
  // A file shorter than 64 bytes gives no reason, so the loader's own error is kept.
  if (file.gcount() < static_cast<std::streamsize>(sizeof head)) {
    return "";
  }
  const char* own = machineName(kOwnElfMachine, false);
  bool pe = false;
  std::uint16_t machine = 0;
  if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
    // Byte 5 of an ELF header is 2 for big-endian. The 16-bit machine number sits at offset 18 in
    // the file's own byte order.
    const bool big = head[5] == 2;
    machine = static_cast<std::uint16_t>(big ? head[18] << 8 | head[19] : head[19] << 8 | head[18]);
  } else if (head[0] == 'M' && head[1] == 'Z') {
    // Offset 0x3C of the DOS header holds where the "PE\0\0" signature starts; the 16-bit machine
    // number follows it.
    const std::uint32_t at = littleEndian(head + 0x3C, 4);
    unsigned char pe_head[6] = {};
    file.seekg(at);
    file.read(reinterpret_cast<char*>(pe_head), sizeof pe_head);
    // A seek past the end leaves the stream failed, so this check also catches it.
    if (!file || pe_head[0] != 'P' || pe_head[1] != 'E' || pe_head[2] != 0 || pe_head[3] != 0) {
      return "";
    }
    pe = true;
    machine = static_cast<std::uint16_t>(littleEndian(pe_head + 4, 2));
  } else {
    return "";
  }
#ifdef _WIN32
  const bool ownSystem = pe;
  const char* ownFormat = "Windows";
#else
  const bool ownSystem = !pe;
  const char* ownFormat = "ELF";
#endif
  const char* name = machineName(machine, pe);
  // Comparing the pointers works because both names come from rows of kMachines.
  const bool sameMachine = own != nullptr && name == own;
  // For example, a PE file opened on Linux has ownSystem false, so it is reported even when its
  // machine matches.
  if (ownSystem && (sameMachine || own == nullptr)) {
    return "";
  }
  const std::string theirs =
      name != nullptr ? std::string(name) : "machine number " + std::to_string(machine);
  return "it is built for another machine (" + theirs + ", " + (pe ? "Windows" : "ELF") +
         "); zav-host is built for " + (own != nullptr ? own : "another") + ", " + ownFormat;
}

} // namespace

std::unique_ptr<ModuleLibrary> ModuleLibrary::open(const std::string& path, std::string& error) {
  void* library = loadLibrary(path, error);
  if (library == nullptr) {
    if (const std::string other = otherMachine(path); !other.empty()) {
      error = path + " is not loaded: " + other;
    }
    return nullptr;
  }
  std::unique_ptr<ModuleLibrary> opened(new ModuleLibrary);
  opened->libraryHandle = library;
  opened->getModuleProperties =
      reinterpret_cast<GetModulePropertiesFunction>(findSymbol(library, kGetModulePropertiesName));
  opened->makeModule = reinterpret_cast<MakeModuleFunction>(findSymbol(library, kMakeModuleName));
  // Returning null here destroys `opened`, and its destructor closes the library.
  if (opened->getModuleProperties == nullptr || opened->makeModule == nullptr) {
    error = path + " is not a module library: it lacks getModuleProperties or makeModule";
    return nullptr;
  }
  return opened;
}

ModuleLibrary::~ModuleLibrary() {
  if (libraryHandle != nullptr) {
    closeLibrary(libraryHandle);
  }
}

} // namespace zav::host
