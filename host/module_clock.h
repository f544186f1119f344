// A loaded module library's process clock put on a clock of the host's own, so
// that its glides run on the host's time: a test's or the tool's virtual clock,
// which makes a glide as fast as the host steps it and the same on every run.
//
// One clock serves the whole process. On Linux the module reads
// clock_gettime(CLOCK_MONOTONIC); the loading program defines that function
// here and must export it (link with -Wl,--export-dynamic-symbol=clock_gettime),
// so that a library loaded into it binds to this definition first. Every other
// clock, and CLOCK_MONOTONIC while no clock is set, passes through to the kernel.
//
// On Windows the module reads QueryPerformanceCounter and
// QueryPerformanceFrequency through its import address table. A DLL's imports
// never bind to the program, so the two slots of the library's table are
// rewritten to functions reading the clock.
#pragma once

#include <cstdint>
#include <string>

#include "host/clocks.h"
#include "host/module_library.h"

namespace zav::host {

// From now on `library` reads `clock` (which must outlive that use). The
// library was started on the real clock; only clock differences matter to a
// module, so the jump between the two clocks at this moment does no harm.
// False, with the reason in `error`, when the library cannot be redirected.
bool putModuleOnClock(ModuleLibrary& library, Clock& clock, std::string& error);

// Before `clock` goes: the modules put on it read the real clock again (unless
// another clock has taken its place since), so that a program that goes on
// after it, such as a test of many glides, never reads a clock that is gone.
void takeModulesOffClock(const Clock& clock);

#ifdef _WIN32
// Points every import of `function` by `module` (a loaded DLL's or program's
// handle), from whichever DLL, at `replacement`. Returns how many slots it
// rewrote.
int redirectImport(void* module, const char* function, std::uintptr_t replacement);
#endif

} // namespace zav::host
