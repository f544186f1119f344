// What the tick steps cost on this build, by a timing loop of our own, so that
// every build (the 32-bit ones and the Windows one under Wine included) is
// measured the same way without Google Benchmark. Each figure is the median of
// five rounds of wall-clock time per operation; the floor (one process-clock
// read and one host call) is measured in the same binary, and each step is
// given as a ratio to it and as the module's own part (step less floor).
//
//   zav_step_times [SECONDS_PER_ROUND]     default 0.2
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_values.h"
#include "framework/process_clock.h"

namespace {

using Clock = std::chrono::steady_clock;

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
    const auto start = Clock::now();
    for (long i = 0; i < batch; ++i) {
      step();
    }
    if (std::chrono::duration<double>(Clock::now() - start).count() > secondsPerRound / 100) {
      break;
    }
    batch *= 2;
  }
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    long calls = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      for (long i = 0; i < batch; ++i) {
        step();
      }
      calls += batch;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < secondsPerRound);
    rounds.push_back(elapsed * 1e9 / static_cast<double>(calls));
  }
  std::sort(rounds.begin(), rounds.end());
  return {rounds[kRounds / 2], rounds.front()};
}

struct Row {
  std::string what;
  Timing ns;
  long characters; // a Text step's length, for the cost per character
};

template <class Kind> Row tickStep(const char* what, std::size_t length, long characters = 0) {
  zav::bench::GlidingObject<Kind> object(length);
  return {what, nanoseconds([&] { object.tick(); }), characters};
}

template <class Kind> Row initialise(const char* what) {
  zav::bench::GlidingObject<Kind> object(0);
  return {what, nanoseconds([&] { object.send(zav::gui_op::kInitialise, 1); }), 0};
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    secondsPerRound = std::atof(argv[1]);
  }
  using zav::bench::MinimalHost;
  MinimalHost host({zav::PinDataType::Int, zav::PinDataType::Int, zav::PinDataType::Float,
                    zav::PinDataType::Float, zav::PinDataType::List});
  zav::HostCallback volatile callback = &MinimalHost::callback;
  const Timing floor = nanoseconds([&] {
    const std::int32_t now = zav::processClockMs();
    callback(host.record(), zav::gui_host_op::kSetPinValue, 3, 0, nullptr, static_cast<float>(now));
  });
  volatile std::int32_t sink = 0;
  const Timing clockRead = nanoseconds([&] { sink = zav::processClockMs(); });

  const Row steps[] = {
      tickStep<zav::RampFloat>("Float tick step", 0),
      tickStep<zav::RampInt>("Int tick step", 0),
      tickStep<zav::RampBool>("Bool tick step", 0),
      tickStep<zav::RampList>("List tick step, 8 items", 8),
      tickStep<zav::RampText>("Text tick step, 16 characters", 16, 16),
      tickStep<zav::RampText>("Text tick step, 256 characters", 256, 256),
      tickStep<zav::RampText>("Text tick step, 4,096 characters", 4096, 4096),
  };
  std::printf("Build: %s; %d rounds of %.2f s, wall-clock time per operation: the median,\n"
              "and the module part in the fastest rounds (the least disturbed on a busy machine)\n",
              buildName(), kRounds, secondsPerRound);
  std::printf("%-36s %10s %9s %12s %22s\n", "what", "ns", "x floor", "module part",
              "(fastest: module part)");
  std::printf("%-36s %10.1f %9.2f %12s %22.1f\n", "floor: process clock + one host call",
              floor.median, 1.0, "", floor.fastest);
  std::printf("%-36s %10.1f %9.2f %12s %22.1f\n", "  the process-clock read alone",
              clockRead.median, clockRead.median / floor.median, "", clockRead.fastest);
  for (const Row& row : steps) {
    std::printf("%-36s %10.1f %9.2f %9.1f ns %19.1f ns", row.what.c_str(), row.ns.median,
                row.ns.median / floor.median, row.ns.median - floor.median,
                row.ns.fastest - floor.fastest);
    if (row.characters > 0) {
      std::printf("  (%.2f ns a character)",
                  (row.ns.median - floor.median) / static_cast<double>(row.characters));
    }
    std::printf("\n");
  }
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
  return 0;
}
