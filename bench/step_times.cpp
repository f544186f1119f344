// What the tick steps cost on this build, by a timing loop of our own, so that
// every build (the 32-bit ones and the Windows one under Wine included) is
// measured the same way without Google Benchmark. Each figure is the median of
// five rounds of wall-clock time per operation; the floor (one process-clock
// read and one host call) is measured in the same binary, and each step is
// given as a ratio to it and as the module's own part (step less floor).
//
// Under Wine a read of the performance counter is a call into Wine's Unix
// side: about 100 ns, varying by tens of nanoseconds from round to round, more
// than a table kind's module part. Every build therefore measures the steps a
// second time with the system clock the module reads replaced by a plain count
// of the program's own (on Windows its import of the performance counter
// rewritten, on Linux its own clock_gettime): the module still reads and
// converts it, floor and step then differ by the module's part alone, and the
// builds compare the same way.
//
//   zav_step_times [SECONDS_PER_ROUND]     default 0.2
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_values.h"
#include "framework/process_clock.h"

#ifdef _WIN32
#include <windows.h>

#include "host/module_clock.h"
#else
#include <dlfcn.h>
#include <time.h>
#endif

namespace {

#ifdef _WIN32
// The timing loop reads the performance counter at the address the system
// gives, not through the program's import of it (std::chrono's clock reads
// that import too), which the second measurement rewrites.
using CounterFunction = BOOL(WINAPI*)(LARGE_INTEGER*);
const auto systemCounter = reinterpret_cast<CounterFunction>(reinterpret_cast<void*>(
    GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryPerformanceCounter")));

LONGLONG counterFrequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

double secondsNow() {
  static const double secondsPerCount = 1.0 / static_cast<double>(counterFrequency());
  LARGE_INTEGER count;
  systemCounter(&count);
  return static_cast<double>(count.QuadPart) * secondsPerCount;
}

// The count the module reads in the second measurement: one millisecond
// further at every read, so that a glide moves as it does on the real clock.
LONGLONG ownCount = 0;
BOOL WINAPI ownCounter(LARGE_INTEGER* count) {
  static const LONGLONG countsPerMs = counterFrequency() / 1000;
  ownCount += countsPerMs;
  count->QuadPart = ownCount;
  return TRUE;
}

bool useOwnCounter() {
  return zav::host::redirectImport(GetModuleHandleA(nullptr), "QueryPerformanceCounter",
                                   reinterpret_cast<std::uintptr_t>(&ownCounter)) > 0;
}
#else
// The program's clock_gettime comes before the C library's for the module
// code linked into it. It passes every read on to the C library's until the
// second measurement, which gives CLOCK_MONOTONIC readings one millisecond
// apart of its own; the timing loop reads the C library's function itself.
using ClockFunction = int (*)(clockid_t, timespec*);
const auto systemClock = reinterpret_cast<ClockFunction>(dlsym(RTLD_NEXT, "clock_gettime"));
bool ownCounting = false;
timespec ownTime{};

double secondsNow() {
  timespec now{};
  systemClock(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool useOwnCounter() {
  ownCounting = true;
  return true;
}
#endif

constexpr int kRounds = 5;
double secondsPerRound = 0.2;

const char* buildName() {
#if defined(_WIN32)
  return "win32 (MinGW-w64 i686)";
#elif defined(__i386__)
  return "linux32 (g++ -m32)";
#elif defined(__x86_64__)
  return "native (Linux x86-64)";
#else
  return "unknown";
#endif
}

// Nanoseconds per call of `step` over five rounds: the median, and the
// fastest round, which other work on a shared machine disturbs least. A round
// first finds a batch that lasts about a hundredth of the round, then runs
// batches until the round's time is up.
struct Timing {
  double median;
  double fastest;
};

template <class Step> Timing nanoseconds(Step&& step) {
  long batch = 1;
  for (;;) {
    const double start = secondsNow();
    for (long i = 0; i < batch; ++i) {
      step();
    }
    if (secondsNow() - start > secondsPerRound / 100) {
      break;
    }
    batch *= 2;
  }
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    long calls = 0;
    const double start = secondsNow();
    double elapsed = 0;
    do {
      for (long i = 0; i < batch; ++i) {
        step();
      }
      calls += batch;
      elapsed = secondsNow() - start;
    } while (elapsed < secondsPerRound);
    rounds.push_back(elapsed * 1e9 / static_cast<double>(calls));
  }
  std::sort(rounds.begin(), rounds.end());
  return {rounds[kRounds / 2], rounds.front()};
}

struct Row {
  std::string what;
  Timing ns;
  long characters;    // a Text step's length, for the cost per character
  Timing textFloor{}; // a Text step's floor with its text: see textFloor
};

template <class Kind> Row tickStep(const char* what, std::size_t length, long characters = 0) {
  zav::bench::GlidingObject<Kind> object(length);
  return {what, nanoseconds([&] { object.tick(); }), characters};
}

// The floor of a Text step of `length` characters: one clock read and the one
// host call that writes a text of that length, which the host copies. The
// host's copy is no work of the module's, and its cost is the C library's:
// under Wine its string functions take about a nanosecond a byte, where the
// native ones take a few hundredths.
Timing textFloor(std::size_t length) {
  using zav::bench::MinimalHost;
  MinimalHost host({zav::PinDataType::Int, zav::PinDataType::Int, zav::PinDataType::Text,
                    zav::PinDataType::Text, zav::PinDataType::List});
  const std::string text(length, 'm');
  zav::HostCallback volatile callback = &MinimalHost::callback;
  return nanoseconds([&] {
    const std::int32_t now = zav::processClockMs();
    callback(host.record(), zav::gui_host_op::kSetPinText, 3, now, const_cast<char*>(text.c_str()),
             0.0f);
  });
}

Row textStep(const char* what, std::size_t length) {
  Row row = tickStep<zav::RampText>(what, length, static_cast<long>(length));
  row.textFloor = textFloor(length);
  return row;
}

template <class Kind> Row initialise(const char* what) {
  zav::bench::GlidingObject<Kind> object(0);
  return {what, nanoseconds([&] { object.send(zav::gui_op::kInitialise, 1); }), 0};
}

// The floor, the clock read alone and every tick step.
struct StepTable {
  Timing floor;
  Timing clockRead;
  std::vector<Row> steps;
};

StepTable measureSteps() {
  using zav::bench::MinimalHost;
  MinimalHost host({zav::PinDataType::Int, zav::PinDataType::Int, zav::PinDataType::Float,
                    zav::PinDataType::Float, zav::PinDataType::List});
  zav::HostCallback volatile callback = &MinimalHost::callback;
  StepTable table;
  table.floor = nanoseconds([&] {
    const std::int32_t now = zav::processClockMs();
    callback(host.record(), zav::gui_host_op::kSetPinValue, 3, 0, nullptr, static_cast<float>(now));
  });
  volatile std::int32_t sink = 0;
  table.clockRead = nanoseconds([&] { sink = zav::processClockMs(); });
  table.steps = {
      tickStep<zav::RampFloat>("Float tick step", 0),
      tickStep<zav::RampInt>("Int tick step", 0),
      tickStep<zav::RampBool>("Bool tick step", 0),
      tickStep<zav::RampList>("List tick step, 8 items", 8),
      textStep("Text tick step, 16 characters", 16),
      textStep("Text tick step, 256 characters", 256),
      textStep("Text tick step, 4,096 characters", 4096),
  };
  return table;
}

void printSteps(const StepTable& table) {
  const Timing& floor = table.floor;
  std::printf("%-36s %10s %9s %12s %22s\n", "what", "ns", "x floor", "module part",
              "(fastest: module part)");
  std::printf("%-36s %10.1f %9.2f %12s %22.1f\n", "floor: process clock + one host call",
              floor.median, 1.0, "", floor.fastest);
  std::printf("%-36s %10.1f %9.2f %12s %22.1f\n", "  the process-clock read alone",
              table.clockRead.median, table.clockRead.median / floor.median, "",
              table.clockRead.fastest);
  for (const Row& row : table.steps) {
    std::printf("%-36s %10.1f %9.2f %9.1f ns %19.1f ns", row.what.c_str(), row.ns.median,
                row.ns.median / floor.median, row.ns.median - floor.median,
                row.ns.fastest - floor.fastest);
    if (row.characters == 0) {
      std::printf("\n");
      continue;
    }
    const auto characters = static_cast<double>(row.characters);
    std::printf("  (%.2f ns a character)\n", (row.ns.median - floor.median) / characters);
    std::printf("%-36s %10.1f %9s %9.1f ns %19.1f ns  (%.2f ns a character)\n",
                "  floor with this text written", row.textFloor.median, "",
                row.ns.median - row.textFloor.median, row.ns.fastest - row.textFloor.fastest,
                (row.ns.median - row.textFloor.median) / characters);
  }
}

} // namespace

#ifndef _WIN32
extern "C" int clock_gettime(clockid_t clock, timespec* time) noexcept {
  if (!ownCounting || clock != CLOCK_MONOTONIC) {
    return systemClock(clock, time);
  }
  ownTime.tv_nsec += 1000000;
  if (ownTime.tv_nsec >= 1000000000) {
    ownTime.tv_nsec -= 1000000000;
    ++ownTime.tv_sec;
  }
  *time = ownTime;
  return 0;
}
#endif

int main(int argc, char** argv) {
  if (argc > 1) {
    secondsPerRound = std::atof(argv[1]);
  }
  std::printf("Build: %s; %d rounds of %.2f s, wall-clock time per operation: the median,\n"
              "and the module part in the fastest rounds (the least disturbed on a busy machine)\n",
              buildName(), kRounds, secondsPerRound);
  printSteps(measureSteps());
  const Row others[] = {
      initialise<zav::RampFloat>("initialise (loaded), Float"),
      initialise<zav::RampInt>("initialise (loaded), Int"),
      initialise<zav::RampBool>("initialise (loaded), Bool"),
      initialise<zav::RampText>("initialise (loaded), Text"),
      initialise<zav::RampList>("initialise (loaded), List"),
  };
  for (const Row& row : others) {
    std::printf("%-36s %10.1f\n", row.what.c_str(), row.ns.median);
  }
  if (!useOwnCounter()) {
    std::printf("The program's import of the clock was not found: no second table\n");
    return 1;
  }
  std::printf("\nThe same, the clock the module reads replaced by a count of this program's own\n"
              "(no call into the system): floor and step differ by the module part alone\n");
  printSteps(measureSteps());
  return 0;
}
