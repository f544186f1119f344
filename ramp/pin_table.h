// The pins a ramp module declares: the five of every one, and the sixth of a
// Curve module. Only pins 2 and 3 differ between the kinds: their name is the
// kind's word, their type the kind's code.
#pragma once

#include <array>
#include <cstdint>

#include "framework/host_interface.h"

namespace zav {

struct PinDeclaration {
  const char* name;
  PinDirection direction;
  PinDataType type;
  const char* defaultText;
  const char* listText; // null: the pin declares no item list
  std::int32_t flags;
};

using RampPinTable = std::array<PinDeclaration, 5>;
// Every pin a ramp module may declare: the five, "Curve" and "Gliding". A
// deliverable declares the first ModuleExtras::pinCount() of them.
using CurveRampPinTable = std::array<PinDeclaration, 7>;

inline constexpr const char* kPassingModeItems = "L+>R,L+>R & L<-R,L<+R,L<+R & L->R,L<+>R";
// The items of pin 5, in the order of their values (enum Curve): the curves of
// every kind, and of the kinds that glide by ratio.
inline constexpr const char* kCurveItems = "Linear,Ease In,Ease Out,Ease In-Out";
inline constexpr const char* kCurveItemsWithExponential =
    "Linear,Ease In,Ease Out,Ease In-Out,Exponential";

// Every ramp pin carries noPlug (no audio-side value) and the host's 0x20000.
inline constexpr std::int32_t kRampPinFlags = pin_flag::kHost20000 | pin_flag::kNoPlug;

constexpr RampPinTable rampPins(const char* valueWord, PinDataType valueType) {
  return {{
      {"Ticker", PinDirection::Input, PinDataType::Int, "0", nullptr, kRampPinFlags},
      {"Morph Time", PinDirection::Input, PinDataType::Int, "1000", nullptr,
       kRampPinFlags | pin_flag::kHost10000},
      {valueWord, PinDirection::Input, valueType, "0", nullptr, kRampPinFlags},
      {valueWord, PinDirection::Output, valueType, "0", nullptr, kRampPinFlags},
      {"Passing Mode", PinDirection::Parameter, PinDataType::List, "0", kPassingModeItems,
       kRampPinFlags},
  }};
}

// A Curve module's pins: the kind's five, then "Curve", declared as the
// Passing Mode is with the curve list given, then "Gliding", a bool output
// that shows whether a glide runs.
constexpr CurveRampPinTable curveRampPins(const char* valueWord, PinDataType valueType,
                                          const char* curveItems) {
  const RampPinTable five = rampPins(valueWord, valueType);
  PinDeclaration curve = five[4];
  curve.name = "Curve";
  curve.listText = curveItems;
  const PinDeclaration gliding{"Gliding", PinDirection::Output, PinDataType::Bool, "0",
                               nullptr,   kRampPinFlags};
  return {{five[0], five[1], five[2], five[3], five[4], curve, gliding}};
}

} // namespace zav
