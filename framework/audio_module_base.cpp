#include "framework/audio_module_base.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zav {
namespace {

// The answer to audio operation 13: one record for the whole library,
// rewritten by every such call.
ProcessSelectionInfo processSelectionInfo{1, 16, nullptr, 0};

bool sameSelection(const ProcessSelection& x, const ProcessSelection& y) {
  return x.function == y.function &&
         (x.function == nullptr || std::equal(std::begin(x.words), std::end(x.words), y.words));
}

} // namespace

void AudioPlug::init(AudioModuleBase* plugOwner, std::int32_t plugIndex, std::int32_t type,
                     void* variable) {
  owner = plugOwner;
  index = plugIndex;
  dataType = type;
  valueRef = variable;
  state = 0;
  if (variable != nullptr) {
    cell = 0;
    return;
  }
  switch (static_cast<PinDataType>(type)) {
  case PinDataType::List:  // a 16-bit zero
  case PinDataType::Bool:  // a one-byte zero
  case PinDataType::Float: // 4 bytes
  case PinDataType::Int:   // an int32
    cell = 0;
    valueRef = &cell;
    break;
  case PinDataType::Audio:
    buffer = reinterpret_cast<float*>(owner->callHost(audio_host_op::kGetPlugBuffer, index));
    valueRef = &buffer;
    break;
  default:
    break; // no value store
  }
}

void AudioPlug::onStateEvent(std::int32_t newState) {
  state = newState;
  owner->onPlugStateChange(*this);
  if (newState == 1) {
    state = 0;
  }
}

std::intptr_t AudioPlug::request0(void* x, std::int32_t y) {
  return owner->callHost(audio_host_op::kPlugRequest0, index, y, x);
}

std::intptr_t AudioPlug::request4(void* x, std::int32_t y) {
  return owner->callHost(audio_host_op::kPlugRequest4, index, y, x);
}

bool AudioPlug::request1() { return owner->callHost(audio_host_op::kPlugRequest1, index) != 0; }

float AudioPlug::readSample() {
  // Only an audio plug holds a sample buffer, and a host may answer its
  // buffer request with null (or not at all, once it closed the object).
  float* const* samples = static_cast<float* const*>(valueRef);
  if (static_cast<PinDataType>(dataType) != PinDataType::Audio || samples == nullptr ||
      *samples == nullptr) {
    return 0.0f;
  }
  const auto position =
      static_cast<std::int32_t>(owner->callHost(audio_host_op::kBlockPosition)) -
      static_cast<std::int32_t>(owner->callHost(audio_host_op::kPlugBufferOffset, index));
  return (*samples)[position];
}

AudioModuleBase::AudioModuleBase(HostCallback callback, std::intptr_t reserved)
    : hostCallback(callback), currentProcess{&idleProcess, {0, 0, 0}} {
  std::memset(&hostRecord, 0, sizeof hostRecord);
  hostRecord.magic = kAudioRecordMagic;
  hostRecord.version = 1;
  hostRecord.reserved = reserved;
  hostRecord.object = this;
  hostRecord.dispatcher = &audioEntry;
  hostRecord.event = &audioEvent;
  hostRecord.process = &idleProcess;
  hostRecord.sampleRate = 44100.0f;
  hostRecord.blockSize = 1024;
}

std::intptr_t AudioModuleBase::dispatch(std::int32_t operation, std::int32_t a, std::int32_t b,
                                        void* c, float d) {
  return closing.dispatch(
      operation == audio_op::kClose, [&] { return runOperation(operation, a, b, c, d); },
      [this] { destroy(); });
}

void AudioModuleBase::destroy() {
  close();
  delete this;
}

std::intptr_t AudioModuleBase::runOperation(std::int32_t operation, std::int32_t a, std::int32_t b,
                                            void* c, float d) {
  switch (operation) {
  case audio_op::kOpen:
    open();
    return 0;
  case audio_op::kSetSampleRate:
    setSampleRate(d);
    return 0;
  case audio_op::kSetBlockSize:
    setBlockSize(b);
    return 0;
  case audio_op::kGetPinProperties:
    return c != nullptr && getPinProperties(a, *static_cast<PinProperties*>(c)) ? 1 : 0;
  case audio_op::kHook8:
    onOperation8();
    if (a > 0) {
      onOperation8Value(a);
    }
    return 0;
  case audio_op::kHook12:
    onOperation12(b, a, c);
    return 0;
  case audio_op::kGetProcessInfo:
    processSelectionInfo = ProcessSelectionInfo{1, 16, &currentProcess, 0};
    return reinterpret_cast<std::intptr_t>(&processSelectionInfo);
  default:
    return 0;
  }
}

std::intptr_t AudioModuleBase::callHost(std::int32_t operation, std::int32_t a, std::int32_t b,
                                        void* c, float d) {
  if (hostCallback == nullptr || closing.closed()) {
    return 0;
  }
  return hostCallback(&hostRecord, operation, a, b, c, d);
}

void AudioModuleBase::selectProcess(const ProcessSelection& selection) {
  if (sameSelection(selection, currentProcess)) {
    return;
  }
  currentProcess = selection;
  hostRecord.process = selection.function;
  callHost(audio_host_op::kProcessFunctionChanged);
}

AudioPlug* AudioModuleBase::getPlug(std::int32_t index) {
  if (index < 0 || index >= plugCount()) {
    return nullptr;
  }
  return &plugs[static_cast<std::size_t>(index)];
}

bool AudioModuleBase::takesPlug(const PinProperties& declaration) {
  return (declaration.flags & pin_flag::kNoPlug) == 0 ||
         (declaration.flags & pin_flag::kForcePlug) != 0;
}

void AudioModuleBase::open() {
  const auto count = static_cast<std::int32_t>(callHost(audio_host_op::kGetPlugCount));
  // Walk the declarations, noting each pin that takes a plug until the count
  // is reached; the plug index counts only those pins.
  std::vector<PlugDeclaration> taken;
  std::int32_t pinIndex = 0;
  PinProperties declaration{};
  if (getPinProperties(0, declaration)) {
    while (static_cast<std::int32_t>(taken.size()) < count) {
      if (takesPlug(declaration)) {
        taken.push_back(PlugDeclaration{declaration.dataType, declaration.variable});
      }
      ++pinIndex;
      declaration = PinProperties{};
      if (!getPinProperties(pinIndex, declaration)) {
        break;
      }
    }
  }
  // The last pin that answered may stand for all the plugs left over.
  declaration = PinProperties{};
  getPinProperties(pinIndex - 1, declaration);
  const bool repeats = takesPlug(declaration) && (declaration.flags & pin_flag::kRepeatLast) != 0;
  if (count <= 0) {
    return; // keeps any earlier array but initialises none of it
  }
  // Plugs no pin can fill are never made: every plug in the array is one a
  // pin took, so a count far beyond the pins costs nothing.
  const std::size_t total =
      repeats ? std::max(taken.size(), static_cast<std::size_t>(std::min(count, kMaxRepeatedPlugs)))
              : taken.size();
  initialisePlugs(taken, declaration.dataType, total);
}

// A new array of `total` plugs, the first ones as the pins took them and the
// rest repeating the last pin; when it cannot be had, none at all.
void AudioModuleBase::initialisePlugs(const std::vector<PlugDeclaration>& taken,
                                      std::int32_t repeatedType, std::size_t total) {
  try {
    std::vector<AudioPlug> fresh(total);
    plugs.swap(fresh);
  } catch (const std::bad_alloc&) {
    plugs.clear();
    return;
  }
  for (std::size_t plug = 0; plug < plugs.size(); ++plug) {
    const bool declared = plug < taken.size();
    plugs[plug].init(this, static_cast<std::int32_t>(plug),
                     declared ? taken[plug].dataType : repeatedType,
                     declared ? taken[plug].variable : nullptr);
  }
}

void AudioModuleBase::sendCallEvent(std::int32_t stamp, AudioOperation operation) {
  queuedOperations.push_back(operation);
  sendEvent(stamp, event_type::kRunOperation, 0, 0, reinterpret_cast<std::intptr_t>(operation));
}

void AudioModuleBase::sendEvent(std::int32_t stamp, std::int32_t type, std::int32_t value,
                                std::int32_t extra, std::intptr_t target) {
  HostEvent event{stamp, type, value, extra, target, 0};
  callHost(audio_host_op::kQueueEvent, 0, 0, &event);
}

void AudioModuleBase::receiveEvent(const HostEvent& event) {
  closing.dispatch(
      false,
      [&] {
        handleEvent(event);
        return 0;
      },
      [this] { destroy(); });
}

void AudioModuleBase::handleEvent(const HostEvent& event) {
  switch (event.type) {
  case event_type::kPlugState:
    // Only plugs that open initialised hear state events; the owner check
    // keeps that true whatever the array holds.
    if (event.target >= 0 && event.target < plugCount()) {
      AudioPlug& plug = plugs[static_cast<std::size_t>(event.target)];
      if (plug.owner != nullptr) {
        plug.onStateEvent(event.value);
      }
    }
    break;
  case event_type::kHookCall:
    onHookCallEvent(event.stamp, event.value, static_cast<std::int16_t>(event.extra & 0xFFFF));
    break;
  case event_type::kRunOperation: {
    const auto queued =
        std::find_if(queuedOperations.begin(), queuedOperations.end(), [&](AudioOperation op) {
          return reinterpret_cast<std::intptr_t>(op) == event.target;
        });
    if (queued != queuedOperations.end()) {
      const AudioOperation operation = *queued;
      queuedOperations.erase(queued);
      operation(*this);
    }
    break;
  }
  default:
    break;
  }
}

std::intptr_t audioEntry(AudioHostRecord* record, std::int32_t operation, std::int32_t a,
                         std::int32_t b, void* c, float d) noexcept {
  try {
    return static_cast<AudioModuleBase*>(record->object)->dispatch(operation, a, b, c, d);
  } catch (...) {
    return 0;
  }
}

void audioEvent(void* object, HostEvent* event) noexcept {
  if (event == nullptr) {
    return;
  }
  try {
    static_cast<AudioModuleBase*>(object)->receiveEvent(*event);
  } catch (...) {
  }
}

std::int32_t idleProcess(void* /*object*/, std::int32_t /*a*/, std::int32_t /*b*/) noexcept {
  return 0;
}

} // namespace zav
