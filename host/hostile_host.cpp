#include "host/hostile_host.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace zav::host {
namespace {

// Big enough for any record of the interface, aligned for any of them.
struct alignas(16) Scratch {
  unsigned char bytes[256];
};

} // namespace

HostileHost::HostileHost(ReferenceHost& hostToDrive, ModuleLibrary& opened, HostileChoice chooser)
    : host(hostToDrive), library(opened), choose(std::move(chooser)) {
  host.observer = nullptr;
  host.dispatchObserver = nullptr;
  host.options.hostileAnswers = choose;
  host.options.insideCall = [this](Instance& instance, bool audioSide, std::int32_t operation) {
    insideCall(instance, audioSide, operation);
  };
  // The pin types a GUI object alone is given, from an audio object made and
  // closed for the purpose.
  auto* audio = static_cast<AudioHostRecord*>(
      library.makeModule(0, static_cast<std::int32_t>(ObjectSide::Audio), nullptr, 0));
  if (audio != nullptr) {
    for (std::int32_t pin = 0; pin < 256; ++pin) {
      PinProperties declaration{};
      if (audio->dispatcher(audio, audio_op::kGetPinProperties, pin, 0, &declaration, 0.0f) == 0) {
        break;
      }
      pinTypes.push_back(static_cast<PinDataType>(declaration.dataType));
    }
    audio->dispatcher(audio, audio_op::kClose, 0, 0, nullptr, 0.0f);
  }
}

HostileHost::~HostileHost() {
  host.options.hostileAnswers = nullptr;
  host.options.insideCall = nullptr;
}

std::int32_t HostileHost::anyInt() {
  constexpr std::int32_t kOdd[] = {0, 1, -1, 2, 3, 4, 5, INT_MIN, INT_MAX, 1 << 24, (1 << 24) + 1};
  return pick(0, 1) == 0 ? kOdd[pick(0, std::size(kOdd) - 1)]
                         : static_cast<std::int32_t>(pick(0, UINT32_MAX));
}

float HostileHost::anyFloat() {
  const auto bits = static_cast<std::uint32_t>(pick(0, UINT32_MAX));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

Instance* HostileHost::anyInstance() {
  std::vector<Instance*> live;
  for (const auto& held : host.instances()) {
    if (!held->closed) {
      live.push_back(held.get());
    }
  }
  return live.empty() ? nullptr : live[pick(0, live.size() - 1)];
}

Instance* HostileHost::otherInstance(const Instance& besides) {
  Instance* other = anyInstance();
  return other != &besides ? other : nullptr;
}

void HostileHost::step() {
  if (host.instances().empty()) {
    createFull();
    return;
  }
  const auto action = pick(0, 14);
  if (action <= 2) {
    switch (action) {
    case 0:
      createFull();
      break;
    case 1:
      pick(0, 1) == 0 ? createGuiAlone() : createAudioAlone();
      break;
    default:
      audioWithoutCallback();
      break;
    }
    return;
  }
  Instance* instance = anyInstance();
  if (instance == nullptr) {
    return;
  }
  switch (action) {
  case 3:
    sendEvents(*instance);
    break;
  case 4:
    driveAudio(*instance);
    break;
  case 5:
    host.process(*instance, anyInt(), anyInt());
    break;
  case 6:
  case 7:
    driveGui(*instance);
    break;
  case 8:
  case 9:
    changePin(*instance);
    break;
  case 10:
    host.options.reportWritesBack = !host.options.reportWritesBack;
    break;
  case 11: // the next call of any module closes that module
    host.options.closeInsideNextCall = true;
    changePin(*instance);
    host.options.closeInsideNextCall = false;
    break;
  case 12:
    if (pick(0, 3) == 0) {
      host.destroy(*instance);
    }
    break;
  default:
    host.tick(*instance);
    break;
  }
}

void HostileHost::createFull() {
  if (host.instances().size() >= maxInstances) {
    return;
  }
  if (Instance* made = host.create(library)) {
    host.sendAudio(*made, audio_op::kOpen);
    if (pick(0, 1) == 1) {
      host.initialise(*made, pick(0, 1) == 1);
    }
  }
}

// A GUI object whose audio partner was never made: the host knows its pins
// from another instance of the module.
void HostileHost::createGuiAlone() {
  if (host.instances().size() >= maxInstances) {
    return;
  }
  auto* gui = static_cast<GuiHostRecord*>(library.makeModule(
      0, static_cast<std::int32_t>(ObjectSide::Gui), &ReferenceHost::callback, 0));
  if (gui != nullptr) {
    host.initialise(host.adopt(gui, pinTypes), pick(0, 1) == 1);
  }
}

void HostileHost::createAudioAlone() {
  if (host.instances().size() >= maxInstances) {
    return;
  }
  auto* audio = static_cast<AudioHostRecord*>(library.makeModule(
      0, static_cast<std::int32_t>(ObjectSide::Audio), &ReferenceHost::callback, 0));
  if (audio != nullptr) {
    host.sendAudio(host.adopt(nullptr, audio), audio_op::kOpen);
  }
}

// An audio object made without a callback: it has no one to ask, and must
// still answer everything the host sends it.
void HostileHost::audioWithoutCallback() {
  auto* audio = static_cast<AudioHostRecord*>(
      library.makeModule(0, static_cast<std::int32_t>(ObjectSide::Audio), nullptr, 0));
  if (audio == nullptr) {
    return;
  }
  Scratch scratch{};
  audio->dispatcher(audio, audio_op::kOpen, 0, 0, nullptr, 0.0f);
  audio->dispatcher(audio, audio_op::kSetSampleRate, 0, 0, nullptr, anyFloat());
  audio->dispatcher(audio, audio_op::kSetBlockSize, 0, anyInt(), nullptr, 0.0f);
  audio->dispatcher(audio, audio_op::kGetPinProperties, anyInt(), 0, scratch.bytes, 0.0f);
  audio->dispatcher(audio, audio_op::kGetProcessInfo, 0, 0, nullptr, 0.0f);
  for (int i = static_cast<int>(pick(0, 8)); i > 0; --i) {
    HostEvent event{anyInt(), static_cast<std::int32_t>(pick(0, 22)),     anyInt(),
                    anyInt(), static_cast<std::intptr_t>(pick(0, 8)) - 1, 0};
    audio->event(audio->object, &event);
  }
  const std::int32_t answered = audio->process(audio->object, anyInt(), anyInt());
  audio->dispatcher(audio, audio_op::kClose, 0, 0, nullptr, 0.0f);
  // It cannot have asked the host anything, so its process has nothing to pass on.
  if (answered != 0) {
    host.noteFault("an audio object without a callback answered process with " +
                   std::to_string(answered));
  }
}

// A stream of events of every type, to every index around the plugs the
// host counted at open and beyond.
void HostileHost::sendEvents(Instance& instance) {
  if (instance.audio == nullptr) {
    return;
  }
  for (int i = static_cast<int>(pick(1, 16)); i > 0 && !instance.closed; --i) {
    const std::int64_t count = instance.plugCountAnswered;
    std::intptr_t target = 0;
    switch (pick(0, 3)) {
    case 0:
      target = static_cast<std::intptr_t>(pick(0, 16));
      break;
    case 1:
      target = static_cast<std::intptr_t>(count + static_cast<std::int64_t>(pick(0, 3)) - 2);
      break;
    case 2:
      target = -1;
      break;
    default:
      target = static_cast<std::intptr_t>(pick(0, UINTPTR_MAX));
      break;
    }
    const auto type =
        pick(0, 1) == 0 ? static_cast<std::int32_t>(pick(0, 3) == 0 ? 21 : pick(0, 2)) : anyInt();
    HostEvent event{anyInt(), type, static_cast<std::int32_t>(pick(0, 3)) - 1, anyInt(), target, 0};
    if (pick(0, 3) == 0) {
      event.value = anyInt();
    }
    instance.audio->event(instance.audio->object, &event);
  }
}

void HostileHost::driveAudio(Instance& instance) {
  switch (pick(0, 4)) {
  case 0:
    host.sendAudio(instance, audio_op::kOpen);
    break;
  case 1:
    host.sendAudio(instance, audio_op::kSetSampleRate, 0, 0, nullptr, anyFloat());
    break;
  case 2:
    host.sendAudio(instance, audio_op::kSetBlockSize, 0, anyInt());
    break;
  case 3:
    host.sendAudio(instance, audio_op::kGetProcessInfo);
    break;
  default:
    queryPin(instance);
    break;
  }
}

void HostileHost::queryPin(Instance& instance) {
  PinProperties declaration{};
  const auto pin =
      static_cast<std::int32_t>(pick(0, 1) == 0 ? pick(0, 6) - 1 : pick(0, UINT32_MAX));
  host.sendAudio(instance, audio_op::kGetPinProperties, pin, 0, &declaration);
}

// Initialise, or a list refresh or clear on any of the first pins: the GUI
// operations a host sends of its own, from the top or from inside a call.
void HostileHost::initialiseOrList(Instance& instance, std::uint64_t choice) {
  switch (choice) {
  case 0:
    host.initialise(instance, pick(0, 1) == 1);
    break;
  case 1:
    host.sendGui(instance, gui_op::kRefreshList, static_cast<std::int32_t>(pick(0, 6)) - 1);
    break;
  default:
    host.sendGui(instance, gui_op::kClearList, static_cast<std::int32_t>(pick(0, 6)) - 1);
    break;
  }
}

void HostileHost::driveGui(Instance& instance) {
  if (const auto choice = pick(0, 3); choice < 3) {
    initialiseOrList(instance, choice);
  } else {
    host.tick(instance);
  }
}

// Any value on any of the instance's pins, reported to the GUI object.
void HostileHost::changePin(Instance& instance) {
  if (instance.pins.empty()) {
    return;
  }
  const auto pin = static_cast<std::int32_t>(pick(0, instance.pins.size() - 1));
  switch (instance.pins[static_cast<std::size_t>(pin)].type) {
  case PinDataType::Text:
    host.setText(instance, pin, std::string(pick(0, 40), static_cast<char>(pick(1, 255))));
    break;
  case PinDataType::Float:
    host.setFloat(instance, pin, anyFloat());
    break;
  default:
    if (pin == 1 && pick(0, 1) == 0) { // a Morph Time short enough for ticks to finish glides
      host.setInt(instance, pin, static_cast<std::int32_t>(pick(0, 6)) - 3);
    } else {
      host.setInt(instance, pin, anyInt());
    }
    break;
  }
}

void HostileHost::insideCall(Instance& instance, bool audioSide, std::int32_t operation) {
  if (nesting >= maxNesting || pick(0, 2) != 1) {
    return;
  }
  ++nesting;
  audioSide ? insideAudioCall(instance, operation) : insideGuiCall(instance);
  --nesting;
}

void HostileHost::insideGuiCall(Instance& instance) {
  switch (const auto choice = pick(0, 5)) {
  case 3: // another pin of the same object, or the same one again
    changePin(instance);
    break;
  case 4:
    host.closeInside(instance);
    break;
  case 5:
    actOnOther(instance);
    break;
  default:
    initialiseOrList(instance, choice);
    break;
  }
}

void HostileHost::insideAudioCall(Instance& instance, std::int32_t operation) {
  switch (pick(0, 5)) {
  case 0:
    host.sendAudio(instance, audio_op::kOpen);
    break;
  case 1:
    queryPin(instance);
    break;
  case 2:
    host.sendAudio(instance, audio_op::kGetProcessInfo);
    break;
  case 3:
    host.process(instance, anyInt(), anyInt());
    break;
  case 4:
    if (operation == audio_host_op::kGetPlugCount) {
      host.closeInside(instance);
    } else {
      sendEvents(instance);
    }
    break;
  default:
    actOnOther(instance);
    break;
  }
}

// Something to another instance from inside this one's call: never its
// destruction, which waits for the top level.
void HostileHost::actOnOther(Instance& instance) {
  Instance* other = otherInstance(instance);
  if (other == nullptr) {
    return;
  }
  switch (pick(0, 3)) {
  case 0:
    host.tick(*other);
    break;
  case 1:
    changePin(*other);
    break;
  case 2:
    host.process(*other);
    break;
  default:
    host.sendAudio(*other, audio_op::kOpen);
    break;
  }
}

} // namespace zav::host
