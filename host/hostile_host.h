// A hostile host at work, for the validator and the fuzzers: every answer it
// gives a module is chosen (HostOptions::hostileAnswers), and from inside the
// module's calls it acts on that module and others, nested a few levels deep.
// It makes objects whose partner object was never made and audio objects
// without a callback, sets any sample rate and block size, sends streams of
// events of every type to every index, and checks that every process call
// answers what the host's idle call answered.
#pragma once

#include <cstdint>

#include "host/module_library.h"
#include "host/reference_host.h"

namespace zav::host {

class HostileHost {
public:
  // Installs the hostile answers and the actions inside calls on `host`, and
  // stops its observers (a glide checker's predictions assume plain answers).
  HostileHost(ReferenceHost& host, ModuleLibrary& library, HostileChoice choose);
  ~HostileHost();
  HostileHost(const HostileHost&) = delete;
  HostileHost& operator=(const HostileHost&) = delete;

  // One action of the host's own. Instances closed from inside a call stay
  // in the host's list, marked closed, until the caller reaps them.
  void step();

  // At most this many of the host's instances at once.
  std::size_t maxInstances = 4;
  // How deep the host's actions from inside module calls nest.
  int maxNesting = 3;

private:
  std::uint64_t pick(std::uint64_t low, std::uint64_t high) { return choose(low, high); }
  std::int32_t anyInt();
  float anyFloat();
  // A live instance of the host's, or null when there is none.
  Instance* anyInstance();
  Instance* otherInstance(const Instance& besides);

  void createFull();
  void createGuiAlone();
  void createAudioAlone();
  void audioWithoutCallback();
  void sendEvents(Instance& instance);
  void driveAudio(Instance& instance);
  void initialiseOrList(Instance& instance, std::uint64_t choice);
  void driveGui(Instance& instance);
  void changePin(Instance& instance);
  void queryPin(Instance& instance);

  // What the host does from inside a module's call.
  void insideCall(Instance& instance, bool audioSide, std::int32_t operation);
  void insideGuiCall(Instance& instance);
  void insideAudioCall(Instance& instance, std::int32_t operation);
  void actOnOther(Instance& instance);

  ReferenceHost& host;
  ModuleLibrary& library;
  HostileChoice choose;
  std::vector<PinDataType> pinTypes; // of a whole instance, for a GUI object alone
  int nesting = 0;
};

} // namespace zav::host
