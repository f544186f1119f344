// The audio-side module object: its host record, the audio dispatcher, the pin
// enumeration with its plugs, process selection and host events.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/deferred_close.h"
#include "framework/host_interface.h"

namespace zav {

class AudioModuleBase;

// An operation of an audio object that a type-21 event can run.
using AudioOperation = void (*)(AudioModuleBase& object);

// The audio-side store of one pin's value. Built empty, usable after init.
class AudioPlug {
public:
  virtual ~AudioPlug() = default;

  // Points valueRef at `variable`, or, without one, at the plug's own cell
  // sized for the data type (an audio pin's cell holds the host's buffer).
  void init(AudioModuleBase* plugOwner, std::int32_t plugIndex, std::int32_t type, void* variable);
  // The host's new plug state; a state of 1 is handed on and then goes back to 0.
  void onStateEvent(std::int32_t newState);

  void* valueRef = nullptr;
  AudioModuleBase* owner = nullptr;
  std::int32_t index = 0;
  std::int32_t state = 0;
  std::int32_t dataType = 0;
  std::uint32_t cell = 0;
  // Audio pins keep the host's buffer pointer here (cell is 4 bytes wide only
  // on 32-bit builds).
  float* buffer = nullptr;

  // ===== Unused by every deliverable: kept for a module that needs them ====

  // Host requests carrying the plug's index as a.
  std::intptr_t request0(void* x, std::int32_t y);
  std::intptr_t request4(void* x, std::int32_t y);
  bool request1();
  // The sample at (host operation 3 − host operation 8) in the plug's buffer;
  // 0 for a plug that is not an audio plug or whose host gave no buffer.
  float readSample();
};

// The most plugs a pin declared to repeat (pin_flag::kRepeatLast) gives an
// object. A host counts one plug per connection point; a count beyond this is
// no patch but a host's mistake (up to 2^31 − 1), and honouring it would mean
// touching gigabytes and, for audio plugs, one buffer request each.
inline constexpr std::int32_t kMaxRepeatedPlugs = 65536;

class AudioModuleBase {
public:
  AudioModuleBase(HostCallback hostCallback, std::intptr_t reserved);
  virtual ~AudioModuleBase() = default;
  AudioModuleBase(const AudioModuleBase&) = delete;
  AudioModuleBase& operator=(const AudioModuleBase&) = delete;

  AudioHostRecord* record() { return &hostRecord; }

  // Runs one audio operation. Operation 1 destroys the object (after the
  // operation in progress, when it comes from inside one of its host calls).
  std::intptr_t dispatch(std::int32_t operation, std::int32_t a, std::int32_t b, void* c, float d);

  // Calls the host with this object's record first. Without a callback, or
  // once the host has closed the object, it calls nothing and answers 0.
  std::intptr_t callHost(std::int32_t operation, std::int32_t a = 0, std::int32_t b = 0,
                         void* c = nullptr, float d = 0.0f);

  // Installs a process function, telling the host only when it differs.
  void selectProcess(const ProcessSelection& selection);
  // The plugs open made: no more than the host counted, and only as many as
  // the declared pins can fill (see kMaxRepeatedPlugs).
  std::int32_t plugCount() const { return static_cast<std::int32_t>(plugs.size()); }

  // Handles one event as an operation of the object: a close from inside one
  // of its host calls waits until the event is handled.
  void receiveEvent(const HostEvent& event);

  // Hooks the dispatcher calls. Tags as on the operation codes in
  // host_interface.h: when the hook runs, and whether it may run inside one of
  // this object's own host calls.

  // Audio op 0: selects the process function, then enumerates the pins into
  // plugs. First after makeModule; a host may repeat it. [nested]
  virtual void open();
  // Audio op 1, just before the object is freed; it can call the host no more. [nested]
  virtual void close() {}
  // Audio ops 2 and 3; the defaults store the value in the record. Any time.
  // [nested, inert]
  virtual void setSampleRate(float rate) { hostRecord.sampleRate = rate; }
  virtual void setBlockSize(std::int32_t size) { hostRecord.blockSize = size; }
  // Audio op 6: fills one pin declaration; false for an index beyond the last
  // pin. Any time, before open too. [nested]
  virtual bool getPinProperties(std::int32_t /*index*/, PinProperties& /*properties*/) {
    return false;
  }
  // Every event (event function or type-21 call). Any time. [nested]
  virtual void handleEvent(const HostEvent& event);

  // ===== Unused by every deliverable ======================================
  // What the interface offers and no ramp calls or overrides; kept, with their
  // unit tests where they have them, for a module that needs them.

  AudioPlug* getPlug(std::int32_t index);
  virtual float getSampleRate() { return hostRecord.sampleRate; }
  virtual std::int32_t getBlockSize() { return hostRecord.blockSize; }

  // Queue an event for this object through the host (operation 19). A type-21
  // event runs `operation` when the host delivers it back.
  void sendCallEvent(std::int32_t stamp, AudioOperation operation);
  void sendEvent(std::int32_t stamp, std::int32_t type, std::int32_t value, std::int32_t extra,
                 std::intptr_t target);

  // A type-0 event changed `plug`'s state. Any time after open. [nested]
  virtual void onPlugStateChange(AudioPlug& /*plug*/) {}
  // A type-2 event (kHookCall): its stamp, value and the low 16 bits of extra.
  // Any time. [nested, inert]
  virtual void onHookCallEvent(std::int32_t /*stamp*/, std::int32_t /*value*/,
                               std::int16_t /*extra*/) {}
  // Audio ops 8 and 12, host-defined, named only by number: onOperation8 on
  // every op 8, then onOperation8Value when its a > 0. Any time. [nested, inert]
  virtual void onOperation8() {}
  virtual void onOperation8Value(std::int32_t /*value*/) {}
  virtual void onOperation12(std::int32_t /*b*/, std::int32_t /*a*/, void* /*c*/) {}

protected:
  const ProcessSelection& currentSelection() const { return currentProcess; }

private:
  std::intptr_t runOperation(std::int32_t operation, std::int32_t a, std::int32_t b, void* c,
                             float d);
  void destroy();
  // Whether a declared pin gets a plug.
  static bool takesPlug(const PinProperties& declaration);
  // What open learned of one plug before the array is made.
  struct PlugDeclaration {
    std::int32_t dataType;
    void* variable;
  };
  void initialisePlugs(const std::vector<PlugDeclaration>& taken, std::int32_t repeatedType,
                       std::size_t total);

  HostCallback hostCallback;
  AudioHostRecord hostRecord;
  std::vector<AudioPlug> plugs;
  ProcessSelection currentProcess;
  // Operations this object queued with sendCallEvent and not yet seen back: a
  // type-21 event runs only these, never an address the host made up.
  std::vector<AudioOperation> queuedOperations;
  DeferredClose closing;
};

// The functions stored in AudioHostRecord. No exception leaves them.
std::intptr_t audioEntry(AudioHostRecord* record, std::int32_t operation, std::int32_t a,
                         std::int32_t b, void* c, float d) noexcept;
void audioEvent(void* object, HostEvent* event) noexcept;
// The process function until one is selected: returns at once.
std::int32_t idleProcess(void* object, std::int32_t a, std::int32_t b) noexcept;

} // namespace zav
