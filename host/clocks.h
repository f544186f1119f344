// Time sources for the reference host's ticker: the real clock for the tool, a
// virtual one that tests move by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace zav::host {

class Clock {
public:
  virtual ~Clock() = default;
  virtual std::int64_t nowMs() = 0;
};

class RealClock final : public Clock {
public:
  std::int64_t nowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }
  // Sleeps until the clock reads `ms`; returns at once when it already does.
  void sleepUntil(std::int64_t ms) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
  }

private:
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Hosts on several threads may share one: reads and moves are atomic, and
// relaxed, so that the clock orders nothing else between those threads (a race
// checker still sees every unordered access of the code under test).
class VirtualClock final : public Clock {
public:
  std::int64_t nowMs() override { return now.load(std::memory_order_relaxed); }
  void set(std::int64_t ms) { now.store(ms, std::memory_order_relaxed); }
  void advance(std::int64_t ms) { now.fetch_add(ms, std::memory_order_relaxed); }

private:
  std::atomic<std::int64_t> now{0};
};

} // namespace zav::host
