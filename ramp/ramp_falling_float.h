// A kind for tests only (the test-only row gd of modules/manifest.txt): Float
// values that glide only downward. A rise is no glide: every step of it, and
// the finish, shows the new value at once.
#pragma once

#include "framework/host_interface.h"
#include "ramp/ramp_module.h"

namespace zav {

class RampFallingFloat final : public TableRampModule<RampFallingFloat> {
public:
  using Value = float;
  static constexpr const char* kValueWord = "Float";
  static constexpr PinDataType kValueType = PinDataType::Float;

  using TableRampModule::TableRampModule;

private:
  friend class RampModule<RampFallingFloat>;
  friend class TableRampModule<RampFallingFloat>;

  float read(std::int32_t side) { return getFloat(side); }
  void write(std::int32_t side, float value) { setFloat(side, value); }
  bool isNew(float value) const { return value != to; }
  void hold(float value) { from = to = value; }
  // A fall glides from `start` by `fall`; a rise starts where it ends.
  void beginGlide(float start, float end) {
    to = end;
    from = end > start ? end : start;
    fall = static_cast<float>(static_cast<double>(end) - from);
  }
  void writeStep(std::int32_t side, float glideProgress) {
    setFloat(side, static_cast<float>(from + static_cast<double>(glideProgress) * fall));
  }
  void writeTarget(std::int32_t side) { setFloat(side, to); }

  float from = 0.0f;
  float to = 0.0f;
  float fall = 0.0f;
};

} // namespace zav
