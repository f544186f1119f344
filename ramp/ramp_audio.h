// The audio side of every ramp module: it declares the pins and idles.
// All ramp logic lives on the GUI side.
#pragma once

#include <span>

#include "framework/audio_module_base.h"
#include "ramp/pin_table.h"

namespace zav {

class RampAudio final : public AudioModuleBase {
public:
  RampAudio(std::span<const PinDeclaration> pins, HostCallback hostCallback, std::intptr_t reserved)
      : AudioModuleBase(hostCallback, reserved), pins(pins) {}

  // Installs the idle process function, then enumerates the pins.
  void open() override;
  // Writes only the fields that apply to the pin: never the variable (no
  // ramp pin has one), and the list text only for the pin that has one.
  bool getPinProperties(std::int32_t index, PinProperties& properties) override;

private:
  // Sends processIdle (host operation 10) and answers what the host answers.
  static std::int32_t process(void* object, std::int32_t a, std::int32_t b) noexcept;

  std::span<const PinDeclaration> pins;
};

} // namespace zav
