// The Float kind: single-precision values that move linearly in time, or by
// ratio along the Exponential curve.
#pragma once

#include <cmath>

#include "framework/host_interface.h"
#include "ramp/ramp_module.h"
#include "ramp/ratio_glide.h"

namespace zav {

class RampFloat final : public TableRampModule<RampFloat> {
public:
  using Value = float;
  static constexpr const char* kValueWord = "Float";
  static constexpr PinDataType kValueType = PinDataType::Float;
  static constexpr bool kGlidesByRatio = true;

  using TableRampModule::TableRampModule;

private:
  friend class RampModule<RampFloat>;
  friend class TableRampModule<RampFloat>;

  float read(std::int32_t side) { return getFloat(side); }
  void write(std::int32_t side, float value) { setFloat(side, value); }
  // IEEE comparison: −0 equals 0, and a NaN equals nothing, so it is always new.
  bool isNew(float value) const { return value != targetValue; }
  void hold(float value) {
    targetValue = value;
    startValue = value;
  }
  void beginGlide(float from, float to) {
    startValue = from;
    targetValue = to;
    delta = static_cast<float>(static_cast<double>(to) - from);
    ratio.begin(exponentialCurve, startValue, targetValue);
  }
  void writeStep(std::int32_t side, float glideProgress) {
    if (ratio.active()) {
      setFloat(side, ratio.step(startValue, targetValue, glideProgress));
      return;
    }
    if (!std::isinf(delta)) {
      setFloat(side, static_cast<float>(startValue + static_cast<double>(glideProgress) * delta));
      return;
    }
    setFloat(side, overflowedStep(glideProgress));
  }
  // A step whose single-precision difference overflowed (a glide from −3e38
  // to 3e38, or from or to an infinity), which the plain step would show as an
  // infinity or a NaN. Between finite ends the difference in double precision
  // is exact and the step is formed from it; from or to an infinity the glide
  // shows its start until the finish writes the target.
  float overflowedStep(float glideProgress) const {
    if (!std::isfinite(startValue) || !std::isfinite(targetValue)) {
      return startValue;
    }
    const double difference = static_cast<double>(targetValue) - startValue;
    return static_cast<float>(startValue + static_cast<double>(glideProgress) * difference);
  }
  void writeTarget(std::int32_t side) { setFloat(side, targetValue); }

  float startValue = 0.0f;
  float targetValue = 0.0f;
  float delta = 0.0f;
  RatioGlide ratio;
};

} // namespace zav
