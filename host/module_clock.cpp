#include "host/module_clock.h"

#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zav::host {
namespace {

Clock* moduleClock = nullptr;

} // namespace

void takeModulesOffClock(const Clock& clock) {
  if (moduleClock == &clock) {
    moduleClock = nullptr;
  }
}

} // namespace zav::host

#ifdef _WIN32
namespace zav::host {
namespace {

// The counter frequency the system reports. A module reads it once, when it is
// loaded and before its imports are put on another clock, so the replacement
// counter runs at that same frequency.
LONGLONG systemCounterFrequency() {
  static const LONGLONG ticksPerSecond = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
  }();
  return ticksPerSecond;
}

BOOL WINAPI clockFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = systemCounterFrequency();
  return TRUE;
}

// The first count of the clock's millisecond, ceil(ms × frequency / 1000),
// which the module's conversion (floor(count × 1000 / frequency)) turns back
// into that millisecond at any frequency above 1 kHz.
BOOL WINAPI clockCounter(LARGE_INTEGER* counter) {
  if (moduleClock == nullptr) {
    return QueryPerformanceCounter(counter);
  }
  const LONGLONG frequency = systemCounterFrequency();
  const LONGLONG ms = moduleClock->nowMs();
  counter->QuadPart = ms / 1000 * frequency + (ms % 1000 * frequency + 999) / 1000;
  return TRUE;
}

template <class T> T* atOffset(HMODULE library, DWORD offset) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(library) + offset);
}

} // namespace

int redirectImport(void* module, const char* function, std::uintptr_t replacement) {
  const auto library = static_cast<HMODULE>(module);
  const auto* dosHeader = atOffset<IMAGE_DOS_HEADER>(library, 0);
  const auto* ntHeaders = atOffset<IMAGE_NT_HEADERS>(library, dosHeader->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      ntHeaders->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.Size == 0) {
    return 0;
  }
  int rewritten = 0;
  for (auto* dll = atOffset<IMAGE_IMPORT_DESCRIPTOR>(library, imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    // The name table stays as linked; the address table holds the bound
    // addresses once the library is loaded.
    if (dll->OriginalFirstThunk == 0) {
      continue;
    }
    const auto* names = atOffset<IMAGE_THUNK_DATA>(library, dll->OriginalFirstThunk);
    auto* slots = atOffset<IMAGE_THUNK_DATA>(library, dll->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
        continue;
      }
      const auto* byName = atOffset<IMAGE_IMPORT_BY_NAME>(library, names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) {
        continue;
      }
      // The address table usually lies in a read-only page after loading.
      DWORD protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                          &protection)) {
        continue;
      }
      slots->u1.Function = replacement;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      ++rewritten;
    }
  }
  return rewritten;
}

bool putModuleOnClock(ModuleLibrary& library, Clock& clock, std::string& error) {
  const struct {
    const char* name;
    ULONG_PTR replacement;
  } clockFunctions[] = {
      {"QueryPerformanceFrequency", reinterpret_cast<ULONG_PTR>(&clockFrequency)},
      {"QueryPerformanceCounter", reinterpret_cast<ULONG_PTR>(&clockCounter)},
  };
  moduleClock = &clock;
  for (const auto& clockFunction : clockFunctions) {
    if (redirectImport(library.handle(), clockFunction.name, clockFunction.replacement) == 0) {
      error = std::string("the library does not import ") + clockFunction.name +
              ": cannot put it on the host's clock";
      return false;
    }
  }
  return true;
}

} // namespace zav::host

#else
extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t clock,
                                                                    struct timespec* time) {
  zav::host::Clock* source = zav::host::moduleClock;
  if (clock != CLOCK_MONOTONIC || source == nullptr) {
    return static_cast<int>(syscall(SYS_clock_gettime, clock, time));
  }
  const std::int64_t ms = source->nowMs();
  const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  time->tv_sec = static_cast<time_t>(seconds);
  time->tv_nsec = static_cast<long>((ms - seconds * 1000) * 1000000);
  return 0;
}

namespace zav::host {

bool putModuleOnClock(ModuleLibrary&, Clock& clock, std::string& error) {
  // The process's libraries bind to the program's clock_gettime only when the
  // program exports it.
  if (dlsym(RTLD_DEFAULT, "clock_gettime") != reinterpret_cast<void*>(&::clock_gettime)) {
    error = "the program does not export its clock_gettime: cannot put modules on the host's clock";
    return false;
  }
  moduleClock = &clock;
  return true;
}

} // namespace zav::host
#endif
