// Instances of every module library of the manifest driven at once, as a host with
// several GUI threads and a multi-threaded audio engine could: each GUI-side
// object glides on a thread of its own, while two audio threads make, open,
// query, process and close audio-side objects of every kind. The objects of
// one library share nothing but the answer record of audio operation 13, so
// under ThreadSanitizer (the tsan preset) this test must report no race but
// that one, which tests/threads/tsan_suppressions.txt names.
//
// Every thread has a reference host of its own; the libraries' process clock
// is the one test clock, which the GUI threads move as they go.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/ramp_pins.h"
#include "host/value_kinds.h"
#include "modules/deliverables.h"
#include "tests/support/host_fixture.h"

namespace zav {
namespace {

using namespace host::ramp_pin; // the pins of a ramp module

constexpr int kGuiThreadsPerKind = 2;
constexpr int kAudioThreads = 2;
constexpr int kGlidesPerThread = 40;
constexpr int kAudioRounds = 40;

// How a GUI thread glides one form of value: the source side is set to the
// n-th target, and the destination must show exactly that target at the end.
struct Glides {
  std::function<void(host::ReferenceHost&, host::Instance&, int n)> setTarget;
  std::function<bool(const host::PinCell&, int n)> showsTarget;
};

std::string textTarget(int n) { return "glide " + std::to_string(n); }

Glides glidesOf(host::ValueForm form) {
  switch (form) {
  case host::ValueForm::Float:
    return {
        [](host::ReferenceHost& h, host::Instance& i, int n) { h.setFloat(i, kLeft, n * 1.5f); },
        [](const host::PinCell& cell, int n) { return cell.asFloat() == n * 1.5f; }};
  case host::ValueForm::Int:
    return {
        [](host::ReferenceHost& h, host::Instance& i, int n) { h.setInt(i, kLeft, n * 1000 - 7); },
        [](const host::PinCell& cell, int n) { return cell.asInt() == n * 1000 - 7; }};
  case host::ValueForm::Bool:
    return {[](host::ReferenceHost& h, host::Instance& i, int n) { h.setInt(i, kLeft, n % 2); },
            [](const host::PinCell& cell, int n) { return cell.asInt() == n % 2; }};
  case host::ValueForm::Text:
    return {[](host::ReferenceHost& h, host::Instance& i, int n) {
              h.setText(i, kLeft, textTarget(n));
            },
            [](const host::PinCell& cell, int n) { return cell.text == textTarget(n); }};
  case host::ValueForm::List:
    break;
  }
  return {[](host::ReferenceHost& h, host::Instance& i, int n) { h.setInt(i, kLeft, n % 4); },
          [](const host::PinCell& cell, int n) { return cell.asInt() == n % 4; }};
}

// Every deliverable of the manifest, with the glides of its kind's form.
struct Kind : Glides {
  const char* file;
  bool curvePin; // a Curve module: each glide takes the next curve
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = [] {
    std::vector<Kind> found;
    for (const manifest::Deliverable& deliverable : manifest::kDeliverables) {
      if (const host::ValueKind* kind = host::valueKindOfClass(deliverable.kind)) {
        found.push_back({glidesOf(kind->form), deliverable.file, deliverable.curvePin});
      }
    }
    return found;
  }();
  return all;
}

// What went wrong on one thread, reported on the test's thread after the join.
using Failures = std::vector<std::string>;

// One GUI-side object on its own thread: a run of glides with a different
// Morph Time each, every one followed on the host's ticker to its end.
void glideOnOwnThread(host::ModuleLibrary& library, const Kind& kind, int seed, std::latch& start,
                      Failures& failures) {
  host::ReferenceHost host{test::moduleClock()};
  host.options.logCalls = false;
  host.options.tickPeriodMs = 3;
  start.arrive_and_wait();
  host::Instance* instance = host.create(library);
  if (instance == nullptr) {
    failures.push_back(std::string(kind.file) + ": makeModule made no instance");
    return;
  }
  host.setListText(*instance, kRight, u"a,b,c,d"); // read by the List module only
  host.initialise(*instance, false);
  host.setInt(*instance, kPassingMode, 0);
  for (int n = 1; n <= kGlidesPerThread; ++n) {
    host.setInt(*instance, kMorphTime, 10 + (seed * 7 + n) % 30);
    if (kind.curvePin) {
      host.setInt(*instance, kCurve, n % 4);
    }
    kind.setTarget(host, *instance, n);
    // Every loop moves the shared clock by 1 ms, so a glide ends within its
    // Morph Time of loops however the other threads move it.
    int loops = 0;
    while (host.serviceTickers() && loops < 1000) {
      test::moduleClock().advance(1);
      ++loops;
    }
    if (instance->tickerRunning || !kind.showsTarget(instance->pins.at(kRight), n)) {
      failures.push_back(std::string(kind.file) + " thread " + std::to_string(seed) + ": glide " +
                         std::to_string(n) + " did not end on its target");
      return;
    }
  }
  if (!host.protocolFaults().empty()) {
    failures.push_back(std::string(kind.file) + ": " + host.protocolFaults().front());
  }
}

// Audio-side objects of every kind on one thread, made and closed again each
// round: open with counted plugs, the block settings, every pin declaration,
// operation 13, the process function and events of every type.
void runAudioSide(const std::vector<std::unique_ptr<host::ModuleLibrary>>& libraries,
                  std::latch& start, Failures& failures) {
  host::ReferenceHost host{test::moduleClock()};
  host.options.logCalls = false;
  host.options.plugCount = 5;
  start.arrive_and_wait();
  for (int round = 0; round < kAudioRounds; ++round) {
    for (const auto& library : libraries) {
      host::Instance* instance = host.create(*library);
      if (instance == nullptr) {
        failures.push_back("audio thread: makeModule made no instance");
        return;
      }
      AudioHostRecord* audio = instance->audio;
      host.sendAudio(*instance, audio_op::kOpen);
      host.sendAudio(*instance, audio_op::kSetSampleRate, 0, 0, nullptr, 48000.0f + round);
      host.sendAudio(*instance, audio_op::kSetBlockSize, 0, 64 + round);
      for (std::int32_t pin = 0; pin < 6; ++pin) {
        PinProperties declaration{};
        host.sendAudio(*instance, audio_op::kGetPinProperties, pin, 0, &declaration);
      }
      // The answer is the library's one record, whichever thread asks: only
      // its address is the caller's to rely on.
      if (host.sendAudio(*instance, audio_op::kGetProcessInfo) == 0) {
        failures.push_back("audio thread: operation 13 answered no record");
      }
      if (audio->process != nullptr) {
        audio->process(audio->object, 0, audio->blockSize);
      }
      for (const std::int32_t type :
           {event_type::kPlugState, event_type::kHookCall, event_type::kRunOperation}) {
        for (std::intptr_t target = -1; target <= 5; ++target) {
          HostEvent event{round, type, 1, 0, target, 0};
          audio->event(audio->object, &event);
        }
      }
      if (audio->sampleRate != 48000.0f + round || audio->blockSize != 64 + round) {
        failures.push_back("audio thread: the record lost its block settings");
      }
      host.destroy(*instance);
    }
  }
}

TEST(ConcurrentInstances, EveryKindGlidesOnItsOwnThreadWhileAudioObjectsRunOnOthers) {
  test::moduleClock().set(5000);
  std::vector<std::unique_ptr<host::ModuleLibrary>> libraries;
  for (const Kind& kind : kinds()) {
    libraries.push_back(test::openModule(kind.file));
    ASSERT_NE(libraries.back(), nullptr);
  }
  const std::size_t threadCount = kinds().size() * kGuiThreadsPerKind + kAudioThreads;
  std::vector<Failures> failures(threadCount);
  std::latch start(static_cast<std::ptrdiff_t>(threadCount));
  {
    std::vector<std::jthread> threads;
    std::size_t slot = 0;
    for (std::size_t k = 0; k < kinds().size(); ++k) {
      for (int copy = 0; copy < kGuiThreadsPerKind; ++copy, ++slot) {
        threads.emplace_back(glideOnOwnThread, std::ref(*libraries[k]), std::cref(kinds()[k]),
                             static_cast<int>(slot), std::ref(start), std::ref(failures[slot]));
      }
    }
    for (int audio = 0; audio < kAudioThreads; ++audio, ++slot) {
      threads.emplace_back(runAudioSide, std::cref(libraries), std::ref(start),
                           std::ref(failures[slot]));
    }
  }
  for (const Failures& thread : failures) {
    for (const std::string& failure : thread) {
      ADD_FAILURE() << failure;
    }
  }
}

} // namespace
} // namespace zav
