/*
 * Serves a ramp module's audio-side host calls from the pin span given at construction. Open
 * installs a process function whose only work is passing the host's idle operation back.
 */
#include "ramp/ramp_audio.h"

namespace zav {

void RampAudio::open() {
  selectProcess(ProcessSelection{&RampAudio::process, {0, 0, 0}});
  AudioModuleBase::open();
}

bool RampAudio::getPinProperties(std::int32_t index, PinProperties& properties) {
  // An index outside the span, negative ones included, reports false and leaves every field of
  // properties as it was.
  if (index < 0 || index >= static_cast<std::int32_t>(pins.size())) {
    return false;
  }
  const PinDeclaration& pin = pins[static_cast<std::size_t>(index)];
  properties.direction = static_cast<std::int32_t>(pin.direction);
  properties.dataType = static_cast<std::int32_t>(pin.type);
  properties.name = pin.name;
  properties.defaultText = pin.defaultText;
  if (pin.listText != nullptr) {
    properties.listText = pin.listText; // only a list pin has one; the rest stay the host's
  }
  properties.flags = pin.flags;
  return true;
}

std::int32_t RampAudio::process(void* object, std::int32_t /*a*/, std::int32_t /*b*/) noexcept {
  // The object pointer is the module itself, so it can make the host call.
  auto* self = static_cast<AudioModuleBase*>(object);
  return static_cast<std::int32_t>(self->callHost(audio_host_op::kProcessIdle));
}

} // namespace zav
