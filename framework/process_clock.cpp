#include "framework/process_clock.h"

#ifdef _WIN32
#include <windows.h>

#include "framework/counter_milliseconds.h"
#else
#include <time.h>
#endif

namespace zav {
namespace {

// Reads the platform's monotonic clock in milliseconds, modulo 2^32 (callers
// keep only the low 32 bits of a difference, which these bits decide). It
// never jumps when the system time is set. The module calls the platform
// function itself (not through the C++ runtime) so that a test host can put a
// clock of its own in the library's import of it.
#ifdef _WIN32
LONGLONG counterFrequency() noexcept {
  LARGE_INTEGER frequency;
  return QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 1;
}

// The counter's frequency is fixed while the system runs: it is read once,
// when the library is loaded (the loader runs this one thread at a time).
const CounterMilliseconds counterToMs(counterFrequency());

std::uint32_t monotonicMs() noexcept {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<std::uint32_t>(counterToMs(static_cast<std::uint64_t>(counter.QuadPart)));
}
#else
std::uint32_t monotonicMs() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The low 32 bits of seconds × 1000 + whole milliseconds of the rest, in
  // 32-bit arithmetic: on 32-bit x86 no 64-bit product, and the division of
  // the nanoseconds (below 10^9) by a constant is a multiplication.
  return static_cast<std::uint32_t>(now.tv_sec) * 1000u +
         static_cast<std::uint32_t>(now.tv_nsec) / 1000000u;
}
#endif

const std::uint32_t libraryStartMs = monotonicMs();

} // namespace

std::int32_t processClockMs() noexcept {
  // Modular arithmetic: the low 32 bits of the count, as a signed number.
  return static_cast<std::int32_t>(monotonicMs() - libraryStartMs);
}

} // namespace zav
